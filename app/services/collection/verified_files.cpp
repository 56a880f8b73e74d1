#include "services/collection/verified_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>

#include "services/collection/verified_files_rows.h"
#include "services/util/file_stamp.h"

using namespace VerifiedFilesRows;

namespace {

// Raise it when the disc-database matching rules change, so that verdicts found under the old ones are dropped.
constexpr int kMatchingRules = 1;

bool hasEvery(const HashRecord& record, const QList<HashAlgorithm>& algorithms) {
    return std::all_of(record.tracks.cbegin(), record.tracks.cend(), [&algorithms](const HashTrack& track) {
        return std::all_of(algorithms.cbegin(), algorithms.cend(),
                           [&track](HashAlgorithm algorithm) { return track.digests.contains(algorithm); });
    });
}

} // namespace

VerifiedFiles::VerifiedFiles(QString path) : _path(std::move(path)) {}

VerifiedFiles::~VerifiedFiles() {
    flush();
    _disconnect();
}

QString VerifiedFiles::defaultPath(const QString& settingsFile) {
    if (settingsFile.isEmpty())
        return {};
    return QFileInfo(settingsFile).absoluteDir().filePath(QStringLiteral("verified_files.sqlite"));
}

std::optional<VerifiedFiles::Stamp> VerifiedFiles::stampOf(const QString& path) {
    std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!stamp || !stamp->regular)
        return std::nullopt;
    return stamp;
}

qint64 VerifiedFiles::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QSqlQuery& VerifiedFiles::_statement(const QString& sql, const QVariantList& values) {
    auto query = _statements.find(sql);
    if (query == _statements.end()) {
        query = _statements.insert(sql, QSqlQuery(_db));
        query->prepare(sql);
    }
    for (qsizetype n = 0; n < values.size(); ++n)
        query->bindValue(int(n), values[n]);
    return *query;
}

std::optional<VerifiedFiles::FileRow> VerifiedFiles::_storedRow(const QString& key) {
    if (const auto pending = _pendingFiles.constFind(key); pending != _pendingFiles.cend())
        return *pending;
    if (!_persistent)
        return std::nullopt;
    QSqlQuery& query = _statement(QStringLiteral("SELECT device, inode, size, modified_ns, changed_ns, read_ns, record "
                                                 "FROM files WHERE path = ?"),
                                  {key});
    std::optional<FileRow> row;
    if (query.exec() && query.next()) {
        const auto number = [&query](int column) {
            return query.value(column).toLongLong();
        };
        row = FileRow{
            {number(0), number(1), number(2), number(3), number(4), true}, number(5), query.value(6).toString()};
    }
    // A statement left open would hold its read snapshot.
    query.finish();
    return row;
}

std::optional<VerifiedFiles::FileRow> VerifiedFiles::_trustedRow(const QString& key) {
    std::optional<FileRow> row = _storedRow(key);
    if (!row || row->stamp.modifiedNs >= row->readNs - racyMarginNs || row->readNs < _readAfterNs ||
        stampOf(key) != row->stamp)
        return std::nullopt;
    return row;
}

std::optional<VerifiedFiles::Remembered> VerifiedFiles::lookup(const QString& path,
                                                               const QList<HashAlgorithm>& algorithms) {
    const std::optional<FileRow> row = _trustedRow(keyOf(path));
    if (!row)
        return std::nullopt;
    std::optional<HashRecord> record = recordOf(row->record);
    if (!record || !hasEvery(*record, algorithms))
        return std::nullopt;
    return Remembered{std::move(*record), row->readNs};
}

QList<HashAlgorithm> VerifiedFiles::storedAlgorithms(const QString& path) {
    const std::optional<FileRow> row = _storedRow(keyOf(path));
    const std::optional<HashRecord> record = row ? recordOf(row->record) : std::nullopt;
    QList<HashAlgorithm> algorithms;
    if (record)
        for (const HashTrack& track : record->tracks)
            for (auto digest = track.digests.cbegin(); digest != track.digests.cend(); ++digest)
                if (!algorithms.contains(digest.key()))
                    algorithms << digest.key();
    return algorithms;
}

std::optional<VerifiedFiles::Verdict> VerifiedFiles::verdict(const QString& path, const QString& datKey) {
    const QString key = keyOf(path);
    if (!_trustedRow(key))
        return std::nullopt;
    // A record not yet written replaces the stored one and its verdicts.
    if (const auto pending = _pendingVerdicts.constFind({key, datKey}); pending != _pendingVerdicts.cend())
        return *pending;
    if (_pendingFiles.contains(key) || !_persistent)
        return std::nullopt;
    QSqlQuery& query = _statement(
        QStringLiteral("SELECT outcome, entry_name, entry_database FROM verdicts WHERE path = ? AND dat_key = ?"),
        {key, datKey});
    std::optional<Verdict> found;
    if (query.exec() && query.next())
        if (const std::optional<DatVerdict::Outcome> outcome = outcomeOf(query.value(0).toString()))
            found = Verdict{*outcome, query.value(1).toString(), query.value(2).toString()};
    query.finish();
    return found;
}

QString VerifiedFiles::datKey(const QStringList& datFiles) {
    QStringList files;
    for (const QString& file : datFiles)
        files << keyOf(file);
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QStringLiteral("rules %1\n").arg(kMatchingRules).toUtf8());
    for (const QString& file : std::as_const(files)) {
        const std::optional<Stamp> stamp = stampOf(file);
        hash.addData(QStringLiteral("%1\n%2\n%3\n")
                         .arg(file)
                         .arg(stamp ? stamp->size : -1)
                         .arg(stamp ? stamp->modifiedNs : -1)
                         .toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}
