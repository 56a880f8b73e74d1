/*
 * Answers from the cache: looks up hash records and verdicts, and builds the keys they are stored
 * under. Each answer is checked against the file's present size and modification time, so a row
 * for a changed file counts as absent. Writes still held in memory are consulted before the
 * database, and without a usable database they are the only source. Prepared statements are shared
 * between lookups and belong to the open connection.
 */
#include "services/collection/verified_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>

#include "services/collection/verified_files_rows.h"
#include "services/util/file_stamp.h"

using namespace VerifiedFilesRows;

namespace {

// Raise it when the disc-database matching rules change, so that verdicts found under the old ones are dropped.
constexpr int kMatchingRules = 1;

// A record without tracks passes, since there is no track that lacks a digest.
bool hasEvery(const HashRecord& record, const QList<HashAlgorithm>& algorithms) {
    return std::all_of(record.tracks.cbegin(), record.tracks.cend(), [&algorithms](const HashTrack& track) {
        return std::all_of(algorithms.cbegin(), algorithms.cend(),
                           [&track](HashAlgorithm algorithm) { return track.digests.contains(algorithm); });
    });
}

} // namespace

VerifiedFiles::VerifiedFiles(QString path) : _path(std::move(path)) {}

VerifiedFiles::~VerifiedFiles() {
    // The pending writes need the connection, so they go out before it is closed.
    flush();
    _disconnect();
}

QString VerifiedFiles::defaultPath(const QString& settingsFile) {
    if (settingsFile.isEmpty())
        return {};
    return QFileInfo(settingsFile).absoluteDir().filePath(QStringLiteral("verified_files.sqlite"));
}

std::optional<VerifiedFiles::Stamp> VerifiedFiles::stampOf(const QString& path) {
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!stamp || !stamp->regular)
        return std::nullopt;
    return Stamp{stamp->size, stamp->modifiedNs};
}

QSqlQuery& VerifiedFiles::_statement(const QString& sql, const QVariantList& values) {
    // The returned reference points into the hash, and inserting another statement may move the
    // stored values: finish with one statement before asking for the next.
    auto query = _statements.find(sql);
    if (query == _statements.end()) {
        query = _statements.insert(sql, QSqlQuery(_db));
        query->prepare(sql);
    }
    // Values are bound by position, so their order must be that of the question marks in the SQL.
    for (qsizetype n = 0; n < values.size(); ++n)
        query->bindValue(int(n), values[n]);
    return *query;
}

std::optional<VerifiedFiles::FileRow> VerifiedFiles::_storedRow(const QString& key) {
    // A pending row is newer than the stored one and hides it.
    if (const auto pending = _pendingFiles.constFind(key); pending != _pendingFiles.cend())
        return *pending;
    if (!_persistent)
        return std::nullopt;
    QSqlQuery& query = _statement(QStringLiteral("SELECT size, modified_ns, record FROM files WHERE path = ?"), {key});
    std::optional<FileRow> row;
    if (query.exec() && query.next())
        row = FileRow{{query.value(0).toLongLong(), query.value(1).toLongLong()}, query.value(2).toString()};
    // A statement left open would hold its read snapshot.
    query.finish();
    return row;
}

std::optional<VerifiedFiles::FileRow> VerifiedFiles::_validRow(const QString& key) {
    std::optional<FileRow> row = _storedRow(key);
    // A file that cannot be read has no stamp, which is unequal to any stored one, so its row is
    // not valid either.
    if (!row || stampOf(key) != row->stamp)
        return std::nullopt;
    return row;
}

std::optional<HashRecord> VerifiedFiles::lookup(const QString& path, const QList<HashAlgorithm>& algorithms) {
    const std::optional<FileRow> row = _validRow(keyOf(path));
    if (!row)
        return std::nullopt;
    // Text that no longer reads as a successful record counts as a miss, and so does a record
    // lacking one of the algorithms, so the caller hashes the file again.
    std::optional<HashRecord> record = recordOf(row->record);
    if (!record || !hasEvery(*record, algorithms))
        return std::nullopt;
    return record;
}

std::optional<VerifiedFiles::Verdict> VerifiedFiles::verdict(const QString& path, const QString& datKey) {
    const QString key = keyOf(path);
    const auto pending = _pendingVerdicts.constFind({key, datKey});
    // A record not yet written replaces the stored one and its verdicts.
    if (pending != _pendingVerdicts.cend() || _pendingFiles.contains(key) || !_persistent) {
        // Here the database is not asked: a verdict counts only if it is itself pending, and then
        // only while the file's record is still valid.
        if (pending == _pendingVerdicts.cend() || !_validRow(key))
            return std::nullopt;
        return *pending;
    }
    QSqlQuery& query = _statement(QStringLiteral("SELECT v.outcome, v.entry_name, v.entry_database, f.size, "
                                                 "f.modified_ns FROM verdicts v JOIN files f ON f.path = v.path "
                                                 "WHERE v.path = ? AND v.dat_key = ?"),
                                  {key, datKey});
    // The join reads the verdict together with the stamp of the record it belongs to. An outcome
    // text that is not known, or a file that has changed since, leaves the result empty.
    std::optional<Verdict> found;
    if (query.exec() && query.next())
        if (const std::optional<DatVerdict::Outcome> outcome = outcomeOf(query.value(0).toString());
            outcome && stampOf(key) == Stamp{query.value(3).toLongLong(), query.value(4).toLongLong()})
            found = Verdict{*outcome, query.value(1).toString(), query.value(2).toString()};
    query.finish();
    return found;
}

QString VerifiedFiles::datKey(const QStringList& datFiles) {
    QStringList files;
    for (const QString& file : datFiles)
        files << keyOf(file);
    // Sorted so that the same files given in another order yield the same key.
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QStringLiteral("rules %1\n").arg(kMatchingRules).toUtf8());
    for (const QString& file : std::as_const(files)) {
        const std::optional<Stamp> stamp = stampOf(file);
        // A file that cannot be read enters as -1 and -1, so the key changes once it becomes
        // readable.
        hash.addData(QStringLiteral("%1\n%2\n%3\n")
                         .arg(file)
                         .arg(stamp ? stamp->size : -1)
                         .arg(stamp ? stamp->modifiedNs : -1)
                         .toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}
