#include "services/collection/verified_files.h"

#include <QSqlQuery>

#include "services/collection/verified_files_rows.h"

using namespace VerifiedFilesRows;

// Writes are kept in memory and stored in one transaction per batch.

namespace {

// Only the status-change time differs: what a rename does to a file.
bool sameButChanged(const FileStamp& before, const FileStamp& after) {
    FileStamp renamed = before;
    renamed.changedNs = after.changedNs;
    return renamed == after;
}

QVariantList stampValues(const FileStamp& stamp) {
    return {stamp.device, stamp.inode, stamp.size, stamp.modifiedNs, stamp.changedNs};
}

} // namespace

void VerifiedFiles::remember(const QString& path, const Stamp& before, qint64 readNs, const HashRecord& record) {
    const QString key = keyOf(path);
    if (stampOf(key) != before)
        return;
    _pendingFiles.insert(key, FileRow{before, readNs, recordText(record)});
    _pendingVerdicts.removeIf([&key](const auto& item) { return item.key().first == key; });
    _wrote();
}

void VerifiedFiles::rememberVerdict(const QString& path, const QString& datKey, const Verdict& verdict) {
    const QString key = keyOf(path);
    if (!_trustedRow(key))
        return;
    _pendingVerdicts.insert({key, datKey}, verdict);
    _wrote();
}

void VerifiedFiles::moved(const QString& oldPath, const QString& newPath, const std::optional<Stamp>& before) {
    const QString from = keyOf(oldPath), to = keyOf(newPath);
    if (from == to)
        return;
    const std::optional<FileRow> row = _storedRow(from);
    const std::optional<Stamp> after = stampOf(to);
    std::optional<qint64> changedNs;
    if (row && before && row->stamp == *before && after && sameButChanged(*before, *after))
        changedNs = after->changedNs;

    _pendingFiles.remove(to);
    if (const auto pending = _pendingFiles.constFind(from); pending != _pendingFiles.cend()) {
        FileRow moved = *pending;
        _pendingFiles.remove(from);
        if (changedNs) {
            moved.stamp.changedNs = *changedNs;
            _pendingFiles.insert(to, moved);
        }
    }
    QHash<std::pair<QString, QString>, Verdict> verdicts;
    for (auto item = _pendingVerdicts.cbegin(); item != _pendingVerdicts.cend(); ++item)
        if (item.key().first == from && changedNs)
            verdicts.insert({to, item.key().second}, item.value());
        else if (item.key().first != from && item.key().first != to)
            verdicts.insert(item.key(), item.value());
    _pendingVerdicts = std::move(verdicts);
    if (_persistent)
        _pendingMoves.append({from, to, changedNs});
    // The app renames rarely, and another instance should see the new name at once.
    _wrote();
    flush();
}

void VerifiedFiles::useDats(const QString& datKey, const QStringList& datFiles) {
    if (!_persistent)
        return;
    QStringList files;
    for (const QString& file : datFiles)
        files << keyOf(file);
    if (run(_db, QStringLiteral("BEGIN IMMEDIATE")))
        return;
    QSqlQuery& put = _statement(QStringLiteral("INSERT OR REPLACE INTO dats (dat_key, files) VALUES (?, ?)"),
                                {datKey, files.join(QLatin1Char('\n'))});
    if (run(put)) {
        run(_db, QStringLiteral("ROLLBACK"));
        return;
    }
    _pruneVerdicts();
}

// Within the transaction useDats began; commits it, or rolls it back on a failure.
void VerifiedFiles::_pruneVerdicts() {
    QStringList stale;
    {
        QSqlQuery& keys = _statement(QStringLiteral("SELECT dat_key, files FROM dats"), {});
        if (run(keys)) {
            run(_db, QStringLiteral("ROLLBACK"));
            return;
        }
        while (keys.next())
            if (datKey(keys.value(1).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) !=
                keys.value(0).toString())
                stale << keys.value(0).toString();
        keys.finish();
    }
    for (const QString& key : std::as_const(stale))
        if (run(_statement(QStringLiteral("DELETE FROM dats WHERE dat_key = ?"), {key}))) {
            run(_db, QStringLiteral("ROLLBACK"));
            return;
        }
    if (run(_db, QStringLiteral("DELETE FROM verdicts WHERE dat_key NOT IN (SELECT dat_key FROM dats)")) ||
        run(_db, QStringLiteral("COMMIT")))
        run(_db, QStringLiteral("ROLLBACK"));
}

void VerifiedFiles::_wrote() {
    if (++_pendingCount >= batchSize)
        flush();
}

void VerifiedFiles::flush() {
    if (!_persistent || _pendingCount == 0)
        return;
    if (!_writePending()) {
        // Busy past the wait, or failing: the writes stay in memory and are tried again with the next ones.
        run(_db, QStringLiteral("ROLLBACK"));
        return;
    }
    _pendingMoves.clear();
    _pendingFiles.clear();
    _pendingVerdicts.clear();
    _pendingCount = 0;
}

bool VerifiedFiles::_writePending() {
    if (run(_db, QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const QString dropFile = QStringLiteral("DELETE FROM files WHERE path = ?");
    const QString dropVerdicts = QStringLiteral("DELETE FROM verdicts WHERE path = ?");
    const QString moveFile = QStringLiteral("UPDATE files SET path = ?, changed_ns = ? WHERE path = ?");
    const QString moveVerdicts = QStringLiteral("UPDATE verdicts SET path = ? WHERE path = ?");
    const QString putFile =
        QStringLiteral("INSERT INTO files (path, device, inode, size, modified_ns, changed_ns, read_ns, record) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (path) DO UPDATE SET device = excluded.device, "
                       "inode = excluded.inode, size = excluded.size, modified_ns = excluded.modified_ns, "
                       "changed_ns = excluded.changed_ns, read_ns = excluded.read_ns, record = excluded.record");
    // Only beside the row it was found for: another instance may have stored a newer one meanwhile.
    const QString putVerdict = QStringLiteral(
        "INSERT OR REPLACE INTO verdicts (path, dat_key, outcome, entry_name, entry_database) "
        "SELECT ?, ?, ?, coalesce(?, ''), coalesce(?, '') WHERE EXISTS (SELECT 1 FROM files WHERE path = ? "
        "AND device = ? AND inode = ? AND size = ? AND modified_ns = ? AND changed_ns = ? AND read_ns = ?)");
    for (const Move& move : std::as_const(_pendingMoves)) {
        if (run(_statement(dropFile, {move.to})) || run(_statement(dropVerdicts, {move.to})))
            return false;
        const bool failed = move.changedNs
                                ? run(_statement(moveFile, {move.to, *move.changedNs, move.from})) ||
                                      run(_statement(moveVerdicts, {move.to, move.from}))
                                : run(_statement(dropFile, {move.from})) || run(_statement(dropVerdicts, {move.from}));
        if (failed)
            return false;
    }
    for (auto row = _pendingFiles.cbegin(); row != _pendingFiles.cend(); ++row)
        if (run(_statement(dropVerdicts, {row.key()})) ||
            run(_statement(putFile,
                           QVariantList{row.key()} + stampValues(row->stamp) + QVariantList{row->readNs, row->record})))
            return false;
    for (auto item = _pendingVerdicts.cbegin(); item != _pendingVerdicts.cend(); ++item) {
        const QString& key = item.key().first;
        const std::optional<FileRow> row = _storedRow(key);
        if (!row)
            continue;
        if (run(_statement(putVerdict, QVariantList{key, item.key().second,
                                                    QString::fromLatin1(DatVerdict::outcomeKey(item->outcome)),
                                                    item->entry, item->database, key} +
                                           stampValues(row->stamp) + QVariantList{row->readNs})))
            return false;
    }
    return !run(_db, QStringLiteral("COMMIT"));
}
