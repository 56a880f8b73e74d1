/*
 * Remembers hash records and disc-database verdicts per file in a SQLite database, each valid only
 * while the file keeps its size and modification time. open() connects and checks the database;
 * until it succeeds, or when it fails, everything lives in the pending maps alone. Writes gather
 * in those maps and go out in one transaction, when a batch is full, after a rename, or at
 * destruction. Reads look at the pending maps before the tables. A verdict hangs on the record of
 * its file, so remember() comes before rememberVerdict(), and a new record voids the older
 * verdicts.
 */
#include "services/verified_files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "services/engine_record_reader.h"
#include "services/settings_store.h"

namespace {

// "TSLY": tells our file from another program's SQLite file.
constexpr int kApplicationId = 0x54534C59;
// Raise it when the tables change; an older file is then emptied and rebuilt, as any cache may be.
constexpr int kSchemaVersion = 1;
// Raise it when the disc-database matching rules change, so that verdicts found under the old ones are dropped.
constexpr int kMatchingRules = 1;

// SQLite's primary result codes the driver reports as the native error code.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

bool isDamage(const QSqlError& error) {
    // Extended codes carry the primary one in their low byte: 267 & 0xff is 11, which counts as
    // corrupt.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == kSqliteCorrupt || code == kSqliteNotADatabase;
}

QString reasonOf(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// The key under which a file is stored: absolute and without "." or ".." parts, so
// "/a/./b/../c.chd" becomes "/a/c.chd". Symbolic links are not resolved, so a link and its target
// have separate rows.
QString keyOf(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString outcomeText(DatVerdict::Outcome outcome) {
    switch (outcome) {
    case DatVerdict::Outcome::Verified:
        return QStringLiteral("verified");
    case DatVerdict::Outcome::Mismatch:
        return QStringLiteral("mismatch");
    case DatVerdict::Outcome::NoMatch:
        break;
    }
    return QStringLiteral("nomatch");
}

// Goes back through outcomeText(), so the two directions cannot drift apart. Unknown text gives
// none, which verdict() treats as nothing found.
std::optional<DatVerdict::Outcome> outcomeOf(const QString& text) {
    for (DatVerdict::Outcome outcome :
         {DatVerdict::Outcome::Verified, DatVerdict::Outcome::Mismatch, DatVerdict::Outcome::NoMatch})
        if (text == outcomeText(outcome))
            return outcome;
    return std::nullopt;
}

// Records are kept in the engine's own form, so that a remembered one reads exactly as a fresh one.
QString recordText(const HashRecord& record) {
    return EngineRecordReader::hashText(record);
}

// None when the text is not a successful hash record.
std::optional<HashRecord> recordOf(const QString& text) {
    HashResult result = EngineRecordReader::hash(text);
    return result.succeeded() ? std::move(result.record) : std::nullopt;
}

// Each track must carry each algorithm asked for; one missing digest makes the record
// insufficient.
bool hasEvery(const HashRecord& record, const QList<HashAlgorithm>& algorithms) {
    return std::all_of(record.tracks.cbegin(), record.tracks.cend(), [&algorithms](const HashTrack& track) {
        return std::all_of(algorithms.cbegin(), algorithms.cend(),
                           [&track](HashAlgorithm algorithm) { return track.digests.contains(algorithm); });
    });
}

// The record with the digests of `older` it lacks, when both describe the same tracks.
HashRecord merged(HashRecord record, const HashRecord& older) {
    if (older.tracks.size() != record.tracks.size())
        return record;
    // All tracks are compared before the first digest is copied, so a mismatch in the last one
    // still leaves the record unmixed.
    for (qsizetype n = 0; n < record.tracks.size(); ++n) {
        const HashTrack& old = older.tracks[n];
        HashTrack& track = record.tracks[n];
        if (old.number != track.number || old.size != track.size)
            return record;
    }
    // Fresh digests win: a new record with SHA-1 and an older one with SHA-1 and MD5 give the new
    // SHA-1 and the old MD5.
    for (qsizetype n = 0; n < record.tracks.size(); ++n)
        for (auto digest = older.tracks[n].digests.cbegin(); digest != older.tracks[n].digests.cend(); ++digest)
            if (!record.tracks[n].digests.contains(digest.key()))
                record.tracks[n].digests.insert(digest.key(), digest.value());
    return record;
}

// A statement that runs on `db`, or the error that stopped it.
std::optional<QSqlError> run(QSqlQuery& query) {
    // The optional is true when it holds an error, so `if (run(...))` is the failure branch.
    if (query.exec())
        return std::nullopt;
    return query.lastError();
}

std::optional<QSqlError> run(const QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return std::nullopt;
    return query.lastError();
}

} // namespace

VerifiedFiles::VerifiedFiles(QString path) : _path(std::move(path)) {}

// The last partial batch is written while the connection is still there.
VerifiedFiles::~VerifiedFiles() {
    flush();
    _disconnect();
}

// The database sits beside the settings file. Without a settings path the result is empty, which
// open() reports as unusable.
QString VerifiedFiles::defaultPath(const SettingsStore& settings) {
    const std::optional<QString> config = settings.configPath();
    if (!config || config->isEmpty())
        return {};
    return QFileInfo(*config).absoluteDir().filePath(QStringLiteral("verified_files.sqlite"));
}

// Returns an empty text when all is well, otherwise a warning to show. A damaged file is moved
// aside and rebuilt once; other problems leave it in place and the object works from memory.
// Pending writes survive a second call, as _disconnect() does not clear them.
QString VerifiedFiles::open() {
    _disconnect();
    if (_path.isEmpty())
        return _unusable(QStringLiteral("no folder for it is known"));
    _path = keyOf(_path);
    // SQLite creates a missing file but not a missing folder.
    if (!QDir().mkpath(QFileInfo(_path).absolutePath()))
        return _unusable(QStringLiteral("its folder cannot be created"));
    if (!_connect())
        return _unusable(reasonOf(_db.lastError()));
    const std::optional<Problem> problem = _prepare();
    if (!problem) {
        // Set only after _prepare() has passed, since this flag lets the reads and flush() touch
        // the tables.
        _persistent = true;
        return {};
    }
    // A lock that outlasts the wait or a newer schema is no damage, so the file must stay where it
    // is for its other users.
    if (!problem->damaged)
        return _unusable(problem->reason);

    // The connection has to be closed before its file is renamed.
    _disconnect();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = _path + QStringLiteral(".damaged-") + stamp;
    // Two moves within the same second would share a name, so the second one gets "-2" after the
    // time, the next "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = _path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(_path, aside))
        return _unusable(problem->reason + QStringLiteral("; it cannot be moved aside"));
    // A journal left beside the old file would otherwise be read into the new one.
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(_path + side))
            QFile::rename(_path + side, aside + side);

    // There is no third try: a problem with the new file ends in memory-only work, so open()
    // cannot loop.
    std::optional<Problem> again = _connect() ? _prepare() : Problem{false, reasonOf(_db.lastError())};
    if (again)
        return _unusable(again->reason);
    // The rebuilt database is in full use although a warning is returned; a text from open() does
    // not by itself mean memory only.
    _persistent = true;
    return QStringLiteral("Warning: the verified-files database %1 was damaged (%2); it was moved to %3 and rebuilt")
        .arg(QDir::toNativeSeparators(_path), problem->reason, QDir::toNativeSeparators(aside));
}

bool VerifiedFiles::_connect() {
    // Qt keeps connection names for the whole process, and adding one twice replaces the first.
    // The UUID lets several objects be open together.
    _connectionName = QStringLiteral("tessaly-verified-files-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
    _db.setDatabaseName(_path);
    return _db.open();
}

// Order matters: Qt wants no query and no QSqlDatabase copy left on a connection when
// removeDatabase() is called. So the prepared statements go first, then the handle is closed and
// replaced by an empty one. Calling it again does nothing more, as the name is then empty.
void VerifiedFiles::_disconnect() {
    _persistent = false;
    _statements.clear();
    if (_connectionName.isEmpty())
        return;
    _db.close();
    _db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_connectionName);
    _connectionName.clear();
}

VerifiedFiles::Problem VerifiedFiles::_problemOf(const QSqlError& error) {
    return Problem{isDamage(error), reasonOf(error)};
}

// Closes the connection as well, so callers must take the reason from _db before this runs;
// passing it as an argument does that.
QString VerifiedFiles::_unusable(const QString& reason) {
    _disconnect();
    return QStringLiteral("Warning: the verified-files database %1 cannot be used (%2); this job remembers what it "
                          "hashes only until it ends")
        .arg(QDir::toNativeSeparators(_path), reason);
}

// Returns none when the database is ready for use. Otherwise `damaged` in the Problem decides
// whether open() moves the file aside or leaves it alone.
std::optional<VerifiedFiles::Problem> VerifiedFiles::_prepare() {
    // The wait comes first, so that every later statement waits for another instance's write.
    if (const std::optional<QSqlError> error = run(_db, QStringLiteral("PRAGMA busy_timeout=5000")))
        return _problemOf(*error);

    // Nothing is written before the file is known to be ours: another program's file is moved aside as it was.
    QSqlQuery header(_db);
    // The three values come back as one row. Opening a SQLite file reads little of it, so a file
    // that is no database shows up here as an error rather than in _connect().
    if (!header.exec(QStringLiteral("SELECT (SELECT application_id FROM pragma_application_id), "
                                    "(SELECT user_version FROM pragma_user_version), "
                                    "(SELECT count(*) FROM sqlite_schema)")) ||
        !header.next())
        return _problemOf(header.lastError());
    const int application = header.value(0).toInt();
    const int version = header.value(1).toInt();
    const bool empty = header.value(2).toInt() == 0;
    // A read still active would stand in the way of the journal mode change below.
    header.finish();
    // A file without tables passes whatever its id, as there is nothing in it to lose; a new file
    // starts out this way.
    if (!empty && application != kApplicationId)
        return Problem{true, QStringLiteral("it holds another program's tables")};
    // Not marked as damage, so the file stays for the newer program.
    if (application == kApplicationId && version > kSchemaVersion)
        return Problem{false, QStringLiteral("a newer version of Tessaly made it")};

    // With WAL, readers go on while another instance writes. NORMAL may lose the latest commits in
    // a power cut but keeps the file consistent, which is enough for data that can be hashed
    // again.
    for (const char* setting : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"})
        if (const std::optional<QSqlError> error = run(_db, QString::fromLatin1(setting)))
            return _problemOf(*error);
    if (empty || version < kSchemaVersion)
        return _createSchema();

    // Only an existing file of the current version gets here. The check answers with the single
    // row "ok" or with rows describing faults, of which the first becomes the reason.
    QSqlQuery check(_db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return _problemOf(check.lastError());
    if (!check.next())
        return Problem{true, QStringLiteral("its check gave no answer")};
    if (const QString answer = check.value(0).toString(); answer != QLatin1String("ok"))
        return Problem{true, answer};
    return std::nullopt;
}

// Another instance may be creating the tables at the same time: the version is read again under the write lock.
std::optional<VerifiedFiles::Problem> VerifiedFiles::_createSchema() {
    // IMMEDIATE takes the write lock at the start, so a second instance waits here until the first
    // has committed.
    if (const std::optional<QSqlError> error = run(_db, QStringLiteral("BEGIN IMMEDIATE")))
        return _problemOf(*error);
    // Undoes the half-made schema and reports the error that led here, not the outcome of the
    // rollback.
    const auto fail = [this](const QSqlError& error) {
        run(_db, QStringLiteral("ROLLBACK"));
        return _problemOf(error);
    };
    QSqlQuery version(_db);
    if (!version.exec(QStringLiteral("SELECT application_id, user_version FROM pragma_application_id, "
                                     "pragma_user_version")) ||
        !version.next())
        return fail(version.lastError());
    // When another instance got there first, its tables may already hold rows, and dropping them
    // would lose those.
    const bool current = version.value(0).toInt() == kApplicationId && version.value(1).toInt() == kSchemaVersion;
    version.finish();
    if (!current) {
        // Tables, application id and version are all part of the transaction, so other instances
        // see the whole schema or none of it. The drops clear out an older version's tables.
        for (const QString& statement : {
                 QStringLiteral("DROP TABLE IF EXISTS verdicts"),
                 QStringLiteral("DROP TABLE IF EXISTS files"),
                 QStringLiteral("CREATE TABLE files (path TEXT PRIMARY KEY NOT NULL, size INTEGER NOT NULL, "
                                "modified_ns INTEGER NOT NULL, record TEXT NOT NULL) WITHOUT ROWID"),
                 QStringLiteral("CREATE TABLE verdicts (path TEXT NOT NULL, dat_key TEXT NOT NULL, "
                                "outcome TEXT NOT NULL, entry_name TEXT NOT NULL, entry_database TEXT NOT NULL, "
                                "PRIMARY KEY (path, dat_key)) WITHOUT ROWID"),
                 QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId),
                 QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion),
             })
            if (const std::optional<QSqlError> error = run(_db, statement))
                return fail(*error);
    }
    if (const std::optional<QSqlError> error = run(_db, QStringLiteral("COMMIT")))
        return fail(*error);
    return std::nullopt;
}

// The identity of a file's content as far as it can be told without reading it. Links are
// followed; a folder, a device or a missing file gives none. Outside Unix the time is known to the
// millisecond and scaled to nanoseconds.
std::optional<VerifiedFiles::Stamp> VerifiedFiles::stampOf(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Stamp{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return Stamp{info.size(), info.lastModified().toMSecsSinceEpoch() * 1'000'000};
#endif
}

// Prepares each SQL text once per connection and binds the values by position, replacing those of
// the last use. The query comes back not yet run; callers run it and finish reading before they
// ask for another.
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

// The latest row known for the key, without a look at the file itself: a pending row hides the
// stored one. Use _validRow() where the file must still match.
std::optional<VerifiedFiles::FileRow> VerifiedFiles::_storedRow(const QString& key) {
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
    // A file that is gone has no stamp, which differs from any stored one, so its row is refused
    // too.
    if (!row || stampOf(key) != row->stamp)
        return std::nullopt;
    return row;
}

// Gives a record only when the file is unchanged and all the algorithms asked for are there. With
// SHA-1 stored and SHA-1 and MD5 asked for, the answer is none, and the file has to be hashed
// again.
std::optional<HashRecord> VerifiedFiles::lookup(const QString& path, const QList<HashAlgorithm>& algorithms) {
    const std::optional<FileRow> row = _validRow(keyOf(path));
    if (!row)
        return std::nullopt;
    std::optional<HashRecord> record = recordOf(row->record);
    if (!record || !hasEvery(*record, algorithms))
        return std::nullopt;
    return record;
}

// `before` must be taken ahead of the hashing. If the file's stamp differs by now, the digests may
// belong to other bytes, and nothing is kept.
void VerifiedFiles::remember(const QString& path, const Stamp& before, const HashRecord& record) {
    const QString key = keyOf(path);
    if (stampOf(key) != before)
        return;
    HashRecord kept = record;
    // Equal stamps mean both records describe the same content, so digests from an earlier run
    // with other algorithms can be carried over.
    if (const std::optional<FileRow> stored = _storedRow(key); stored && stored->stamp == before)
        if (const std::optional<HashRecord> older = recordOf(stored->record))
            kept = merged(kept, *older);
    _pendingFiles.insert(key, FileRow{before, recordText(kept)});
    // Verdicts waiting for the old record go at once; those in the table are deleted when the new
    // record is written.
    _pendingVerdicts.removeIf([&key](const auto& item) { return item.key().first == key; });
    _wrote();
}

// Answers from memory or from the tables, never a mix: once a record for the file is pending, only
// a pending verdict counts. Either way the file must still match the stamp of its record.
std::optional<VerifiedFiles::Verdict> VerifiedFiles::verdict(const QString& path, const QString& datKey) {
    const QString key = keyOf(path);
    const auto pending = _pendingVerdicts.constFind({key, datKey});
    // A record not yet written replaces the stored one and its verdicts.
    if (pending != _pendingVerdicts.cend() || _pendingFiles.contains(key) || !_persistent) {
        if (pending == _pendingVerdicts.cend() || !_validRow(key))
            return std::nullopt;
        return *pending;
    }
    // The join fetches the verdict and its record's stamp from the same snapshot, so a write by
    // another instance cannot fall between the two.
    QSqlQuery& query = _statement(QStringLiteral("SELECT v.outcome, v.entry_name, v.entry_database, f.size, "
                                                 "f.modified_ns FROM verdicts v JOIN files f ON f.path = v.path "
                                                 "WHERE v.path = ? AND v.dat_key = ?"),
                                  {key, datKey});
    std::optional<Verdict> found;
    // An outcome text this program does not know counts as no verdict.
    if (query.exec() && query.next())
        if (const std::optional<DatVerdict::Outcome> outcome = outcomeOf(query.value(0).toString());
            outcome && stampOf(key) == Stamp{query.value(3).toLongLong(), query.value(4).toLongLong()})
            found = Verdict{*outcome, query.value(1).toString(), query.value(2).toString()};
    query.finish();
    return found;
}

void VerifiedFiles::rememberVerdict(const QString& path, const QString& datKey, const Verdict& verdict) {
    const QString key = keyOf(path);
    // Without a current record there is no stamp to tie the verdict to, so it is dropped silently.
    if (!_validRow(key))
        return;
    _pendingVerdicts.insert({key, datKey}, verdict);
    _wrote();
}

// Carries record and verdicts over to the new name without hashing again. The pending maps change
// here; the stored rows follow when _pendingMoves is written.
void VerifiedFiles::moved(const QString& oldPath, const QString& newPath) {
    const QString from = keyOf(oldPath), to = keyOf(newPath);
    if (from == to)
        return;
    // What was known about the new path described a file that the moved one has replaced.
    _pendingFiles.remove(to);
    if (const auto row = _pendingFiles.constFind(from); row != _pendingFiles.cend()) {
        _pendingFiles.insert(to, *row);
        _pendingFiles.remove(from);
    }
    QHash<std::pair<QString, QString>, Verdict> verdicts;
    // The path is part of the key, so the map is built anew: entries of the old path get the new
    // one, those of the new path fall away, the rest stay.
    for (auto item = _pendingVerdicts.cbegin(); item != _pendingVerdicts.cend(); ++item)
        if (item.key().first == from)
            verdicts.insert({to, item.key().second}, item.value());
        else if (item.key().first != to)
            verdicts.insert(item.key(), item.value());
    _pendingVerdicts = std::move(verdicts);
    // With no database in use there are no stored rows to rename, and the maps above are already
    // right.
    if (_persistent)
        _pendingMoves.append({from, to});
    // The app renames rarely, and another instance should see the new name at once.
    _wrote();
    // Does nothing if _wrote() has just emptied the batch.
    flush();
}

// Counts calls, not rows: remembering the same file twice adds two.
void VerifiedFiles::_wrote() {
    if (++_pendingCount >= batchSize)
        flush();
}

// In memory-only work this returns early, so the pending maps are never emptied and serve as the
// store itself.
void VerifiedFiles::flush() {
    if (!_persistent || _pendingCount == 0)
        return;
    if (!_writePending()) {
        // Busy past the wait, or failing: the writes stay in memory and are tried again with the next ones.
        run(_db, QStringLiteral("ROLLBACK"));
        return;
    }
    // Cleared only after the commit, so a failed write loses nothing. As the count stays too, a
    // full batch is tried again at the next write.
    _pendingMoves.clear();
    _pendingFiles.clear();
    _pendingVerdicts.clear();
    _pendingCount = 0;
}

// Writes moves, then records, then verdicts in one transaction. Moves go first because the pending
// records already use the new names; verdicts go last because they need their record in the table.
// On false the transaction may still be open, and flush() rolls it back.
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
    // Kept in the order they were made: A to B followed by B to C must end at C.
    for (const auto& [from, to] : std::as_const(_pendingMoves)) {
        // The path is the primary key, so a row left at the destination would make the UPDATE
        // fail.
        if (run(_statement(dropFile, {to})) || run(_statement(dropVerdicts, {to})) ||
            run(_statement(moveFile, {to, from})) || run(_statement(moveVerdicts, {to, from})))
            return false;
    }
    // Stored verdicts were found for the previous record and go before the new one is put;
    // verdicts found since then are still pending and follow below.
    for (auto row = _pendingFiles.cbegin(); row != _pendingFiles.cend(); ++row)
        if (run(_statement(dropVerdicts, {row.key()})) ||
            run(_statement(putFile, {row.key(), row->stamp.size, row->stamp.modifiedNs, row->record})))
            return false;
    for (auto item = _pendingVerdicts.cbegin(); item != _pendingVerdicts.cend(); ++item) {
        const QString& key = item.key().first;
        const std::optional<FileRow> row = _storedRow(key);
        if (!row)
            continue;
        // The key is bound twice, once for the new row and once for the EXISTS test. When the test
        // fails, no row is inserted and no error is raised. A null QString is bound as NULL, which
        // coalesce() turns into empty text for the NOT NULL columns.
        if (run(_statement(putVerdict, {key, item.key().second, outcomeText(item->outcome), item->entry, item->database,
                                        key, row->stamp.size, row->stamp.modifiedNs})))
            return false;
    }
    return !run(_db, QStringLiteral("COMMIT"));
}

// A fingerprint of the set of disc databases a verdict was found with. Sorting makes the order of
// the list irrelevant, while a changed size or time in one file gives another key, so verdicts
// under the old key are no longer found.
QString VerifiedFiles::datKey(const QStringList& datFiles) {
    QStringList files;
    for (const QString& file : datFiles)
        files << keyOf(file);
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QStringLiteral("rules %1\n").arg(kMatchingRules).toUtf8());
    for (const QString& file : std::as_const(files)) {
        // A missing file counts as -1 for both values, so the key changes when it appears.
        const std::optional<Stamp> stamp = stampOf(file);
        hash.addData(QStringLiteral("%1\n%2\n%3\n")
                         .arg(file)
                         .arg(stamp ? stamp->size : -1)
                         .arg(stamp ? stamp->modifiedNs : -1)
                         .toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}
