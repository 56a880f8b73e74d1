/*
 * Collects hash records, verdicts and renames in memory and stores them in the database in
 * batches. remember(), rememberVerdict() and moved() change the pending collections first and then
 * call _wrote(), which flushes once batchSize calls have gathered; moved() also flushes by itself.
 * _writePending() applies a batch in a fixed order, renames, then file rows, then verdicts,
 * because each step relies on the one before. flush() empties the pending collections only after
 * the commit succeeded, so a failed batch stays whole in memory.
 */
#include "services/collection/verified_files.h"

#include <QSqlQuery>

#include "services/collection/verified_files_rows.h"

using namespace VerifiedFilesRows;

// Writes are kept in memory and stored in one transaction per batch.

namespace {

// The record with the digests of `older` it lacks, when both describe the same tracks.
HashRecord merged(HashRecord record, const HashRecord& older) {
    // With different track counts the tracks cannot be paired by position, so nothing is taken
    // over.
    if (older.tracks.size() != record.tracks.size())
        return record;
    // All tracks are compared before any digest is copied, so a difference in a late track cannot
    // leave the record half merged.
    for (qsizetype n = 0; n < record.tracks.size(); ++n) {
        const HashTrack& old = older.tracks[n];
        HashTrack& track = record.tracks[n];
        if (old.number != track.number || old.size != track.size)
            return record;
    }
    // The record's own digests win. If it has digest A for a track and `older` has A and B, the
    // track keeps its own A and gains B.
    for (qsizetype n = 0; n < record.tracks.size(); ++n)
        for (auto digest = older.tracks[n].digests.cbegin(); digest != older.tracks[n].digests.cend(); ++digest)
            if (!record.tracks[n].digests.contains(digest.key()))
                record.tracks[n].digests.insert(digest.key(), digest.value());
    return record;
}

} // namespace

// Keeps a record only if the file still has the stamp `before`; a file that changed since then is
// ignored without notice.
void VerifiedFiles::remember(const QString& path, const Stamp& before, const HashRecord& record) {
    const QString key = keyOf(path);
    if (stampOf(key) != before)
        return;
    HashRecord kept = record;
    // Digests stored earlier are worth keeping only if they were taken from the same state of the
    // file, hence the comparison of stamps.
    if (const std::optional<FileRow> stored = _storedRow(key); stored && stored->stamp == before)
        if (const std::optional<HashRecord> older = recordOf(stored->record))
            kept = merged(kept, *older);
    _pendingFiles.insert(key, FileRow{before, recordText(kept)});
    // Pending verdicts for this path were found for the record being replaced. Those already in
    // the database are deleted by _writePending() when it stores the new row.
    _pendingVerdicts.removeIf([&key](const auto& item) { return item.key().first == key; });
    _wrote();
}

// Drops the verdict when _validRow() rejects the path. A second verdict for the same path and
// datKey replaces the pending one.
void VerifiedFiles::rememberVerdict(const QString& path, const QString& datKey, const Verdict& verdict) {
    const QString key = keyOf(path);
    if (!_validRow(key))
        return;
    _pendingVerdicts.insert({key, datKey}, verdict);
    _wrote();
}

void VerifiedFiles::moved(const QString& oldPath, const QString& newPath) {
    const QString from = keyOf(oldPath), to = keyOf(newPath);
    if (from == to)
        return;
    // The moved file takes the place of whatever was at the target, so a row pending there must
    // not survive, even when the source has none pending.
    _pendingFiles.remove(to);
    if (const auto row = _pendingFiles.constFind(from); row != _pendingFiles.cend()) {
        _pendingFiles.insert(to, *row);
        _pendingFiles.remove(from);
    }
    // The path is part of the key, so the collection is rebuilt: verdicts of `from` go under `to`,
    // the former ones of `to` are left out, and the others are copied unchanged.
    QHash<std::pair<QString, QString>, Verdict> verdicts;
    for (auto item = _pendingVerdicts.cbegin(); item != _pendingVerdicts.cend(); ++item)
        if (item.key().first == from)
            verdicts.insert({to, item.key().second}, item.value());
        else if (item.key().first != to)
            verdicts.insert(item.key(), item.value());
    _pendingVerdicts = std::move(verdicts);
    // Without persistence flush() returns early and would never empty this list.
    if (_persistent)
        _pendingMoves.append({from, to});
    // The app renames rarely, and another instance should see the new name at once.
    _wrote();
    // Relies on _wrote() having raised the count, since flush() does nothing at zero. If _wrote()
    // has just flushed successfully, this call has no effect.
    flush();
}

// Counts calls, not rows: remembering one path twice adds two, though only one row is pending.
// After a failed flush the count stays, so at or above batchSize every further call tries again.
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
    // Reached only after a successful commit; clearing earlier would lose the batch when the
    // database is busy.
    _pendingMoves.clear();
    _pendingFiles.clear();
    _pendingVerdicts.clear();
    _pendingCount = 0;
}

// Writes the whole batch and returns false at the first failure, leaving the rollback to flush().
// A true result from run() means that the statement failed. BEGIN IMMEDIATE takes the write lock
// up front, so another writer is met here and not halfway through the batch.
bool VerifiedFiles::_writePending() {
    if (run(_db, QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const QString dropFile = QStringLiteral("DELETE FROM files WHERE path = ?");
    const QString dropVerdicts = QStringLiteral("DELETE FROM verdicts WHERE path = ?");
    const QString moveFile = QStringLiteral("UPDATE files SET path = ? WHERE path = ?");
    const QString moveVerdicts = QStringLiteral("UPDATE verdicts SET path = ? WHERE path = ?");
    const QString putFile = QStringLiteral("INSERT INTO files (path, size, modified_ns, record) VALUES (?, ?, ?, ?) "
                                           "ON CONFLICT (path) DO UPDATE SET size = excluded.size, "
                                           "modified_ns = excluded.modified_ns, record = excluded.record");
    // Only beside the record it was found for: another instance may have stored a newer one meanwhile.
    const QString putVerdict = QStringLiteral("INSERT OR REPLACE INTO verdicts (path, dat_key, outcome, entry_name, "
                                              "entry_database) SELECT ?, ?, ?, coalesce(?, ''), coalesce(?, '') "
                                              "WHERE EXISTS (SELECT 1 FROM files WHERE path = ? AND size = ? "
                                              "AND modified_ns = ?)");
    // Renames run in the order they were made, so a to b followed by b to c brings the row to c.
    // They precede the file rows, which are already keyed by the new paths.
    for (const auto& [from, to] : std::as_const(_pendingMoves)) {
        // The target's rows are deleted first: `path` is unique in files, as the ON CONFLICT
        // clause requires, so renaming onto an existing row would conflict.
        if (run(_statement(dropFile, {to})) || run(_statement(dropVerdicts, {to})) ||
            run(_statement(moveFile, {to, from})) || run(_statement(moveVerdicts, {to, from})))
            return false;
    }
    // Verdicts stored for the replaced record go before the new row is put. Pending verdicts are
    // not lost by this, since they are inserted in the next loop.
    for (auto row = _pendingFiles.cbegin(); row != _pendingFiles.cend(); ++row)
        if (run(_statement(dropVerdicts, {row.key()})) ||
            run(_statement(putFile, {row.key(), row->stamp.size, row->stamp.modifiedNs, row->record})))
            return false;
    for (auto item = _pendingVerdicts.cbegin(); item != _pendingVerdicts.cend(); ++item) {
        const QString& key = item.key().first;
        // The verdict is tied to the stamp of this row. Without a row the verdict is skipped,
        // which does not fail the batch, and it is cleared with the rest.
        const std::optional<FileRow> row = _storedRow(key);
        if (!row)
            continue;
        // The key is bound twice, as the path to insert and as the path to look up in files. If
        // files no longer holds that size and time, the SELECT yields no row and the statement
        // still succeeds.
        if (run(_statement(putVerdict,
                           {key, item.key().second, QString::fromLatin1(DatVerdict::outcomeKey(item->outcome)),
                            item->entry, item->database, key, row->stamp.size, row->stamp.modifiedNs})))
            return false;
    }
    // The commit can fail too, and flush() then treats the batch like any other failed one.
    return !run(_db, QStringLiteral("COMMIT"));
}
