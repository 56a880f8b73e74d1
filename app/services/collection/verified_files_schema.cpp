/*
 * Takes the database file into use, or falls back to a cache in memory. open() connects and lets
 * _prepare() identify the file, set its modes and then either create the tables or check the
 * existing ones. A problem marked as damage makes open() move the file aside and try once more
 * with a new one; any other problem leaves the file where it is. `_persistent` becomes true only
 * after _prepare() has succeeded, and _disconnect() resets it.
 */
#include "services/collection/verified_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "services/collection/verified_files_rows.h"

using namespace VerifiedFilesRows;

// Opening the file: checking that it is ours and sound, making its tables, and moving a damaged one aside.

namespace {

// "TSLY": tells our file from another program's SQLite file.
constexpr int kApplicationId = 0x54534C59;
// Raise it when the tables change; an older file is then emptied and rebuilt, as any cache may be.
constexpr int kSchemaVersion = 1;

// SQLite's primary result codes the driver reports as the native error code.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// The low byte of an extended SQLite code is its primary code: 267 & 0xff is 11, so it counts as
// corruption as well.
bool isDamage(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == kSqliteCorrupt || code == kSqliteNotADatabase;
}

QString reasonOf(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

} // namespace

QString VerifiedFiles::open() {
    // Lets open() be called again: a connection from an earlier call is released first.
    _disconnect();
    if (_path.isEmpty())
        return _unusable(QStringLiteral("no folder for it is known"));
    _path = keyOf(_path);
    if (!QDir().mkpath(QFileInfo(_path).absolutePath()))
        return _unusable(QStringLiteral("its folder cannot be created"));
    // The reason is read from `_db` before _unusable() runs, since that drops the connection.
    if (!_connect())
        return _unusable(reasonOf(_db.lastError()));
    const std::optional<Problem> problem = _prepare();
    if (!problem) {
        _persistent = true;
        return {};
    }
    if (!problem->damaged)
        return _unusable(problem->reason);

    // The connection must be closed before its file is renamed; a new one is opened on the fresh
    // file below.
    _disconnect();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = _path + QStringLiteral(".damaged-") + stamp;
    // A name already taken gets a counter: first the plain time stamp, then the same with "-2",
    // "-3" and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = _path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(_path, aside))
        return _unusable(problem->reason + QStringLiteral("; it cannot be moved aside"));
    // A journal left beside the old file would otherwise be read into the new one.
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(_path + side))
            QFile::rename(_path + side, aside + side);

    // Only one retry: if the new file fails too, whatever the reason, the cache stays in memory.
    std::optional<Problem> again = _connect() ? _prepare() : Problem{false, reasonOf(_db.lastError())};
    if (again)
        return _unusable(again->reason);
    _persistent = true;
    // All three texts go into one arg() call, which fills the markers in a single pass, so a path
    // that itself contains "%2" is left as it is.
    return QStringLiteral("Warning: the verified-files database %1 was damaged (%2); it was moved to %3 and rebuilt")
        .arg(QDir::toNativeSeparators(_path), problem->reason, QDir::toNativeSeparators(aside));
}

bool VerifiedFiles::_connect() {
    // Qt keeps connections in one table for the whole process, and adding a name again replaces
    // the earlier connection. A fresh UUID keeps several instances apart.
    _connectionName = QStringLiteral("tessaly-verified-files-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
    _db.setDatabaseName(_path);
    return _db.open();
}

void VerifiedFiles::_disconnect() {
    _persistent = false;
    // The order matters: removeDatabase() expects that no query or QSqlDatabase still uses the
    // connection, so the statements go first, then the handle, then the name.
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

QString VerifiedFiles::_unusable(const QString& reason) {
    // Pending writes are not touched here, so what was remembered so far can still be looked up.
    _disconnect();
    return QStringLiteral("Warning: the verified-files database %1 cannot be used (%2); this job remembers what it "
                          "hashes only until it ends")
        .arg(QDir::toNativeSeparators(_path), reason);
}

std::optional<VerifiedFiles::Problem> VerifiedFiles::_prepare() {
    // The wait comes first, so that every later statement waits for another instance's write.
    if (const std::optional<QSqlError> error = run(_db, QStringLiteral("PRAGMA busy_timeout=5000")))
        return _problemOf(*error);

    // Nothing is written before the file is known to be ours: another program's file is moved aside as it was.
    QSqlQuery header(_db);
    // SQLite does not read the file when it is opened, so a file that is no database at all first
    // fails here. One row brings the application id, the schema version and the number of schema
    // entries.
    if (!header.exec(QStringLiteral("SELECT (SELECT application_id FROM pragma_application_id), "
                                    "(SELECT user_version FROM pragma_user_version), "
                                    "(SELECT count(*) FROM sqlite_schema)")) ||
        !header.next())
        return _problemOf(header.lastError());
    const int application = header.value(0).toInt();
    const int version = header.value(1).toInt();
    const bool empty = header.value(2).toInt() == 0;
    // Ends the read, because the journal mode below cannot be switched to WAL while this
    // connection is still reading.
    header.finish();
    // Reported as damage so that open() moves the file aside instead of writing to it. A database
    // without any tables passes, whatever id it carries.
    if (!empty && application != kApplicationId)
        return Problem{true, QStringLiteral("it holds another program's tables")};
    // Not damage: the file stays in place for the version that made it, and this job works in
    // memory.
    if (application == kApplicationId && version > kSchemaVersion)
        return Problem{false, QStringLiteral("a newer version of Tessaly made it")};

    for (const char* setting : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"})
        if (const std::optional<QSqlError> error = run(_db, QString::fromLatin1(setting)))
            return _problemOf(*error);
    // Tables just created need no check, so quick_check below runs only on a file that already had
    // the current schema.
    if (empty || version < kSchemaVersion)
        return _createSchema();

    QSqlQuery check(_db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return _problemOf(check.lastError());
    if (!check.next())
        return Problem{true, QStringLiteral("its check gave no answer")};
    // A sound file answers with the single row "ok"; otherwise the first row describes a fault and
    // becomes the reason in the warning.
    if (const QString answer = check.value(0).toString(); answer != QLatin1String("ok"))
        return Problem{true, answer};
    return std::nullopt;
}

// Another instance may be creating the tables at the same time: the version is read again under the write lock.
std::optional<VerifiedFiles::Problem> VerifiedFiles::_createSchema() {
    // Takes the write lock at once, so that no other instance can write between the version check
    // and the new tables.
    if (const std::optional<QSqlError> error = run(_db, QStringLiteral("BEGIN IMMEDIATE")))
        return _problemOf(*error);
    // The error was captured before the rollback runs, so a failing ROLLBACK cannot replace the
    // reason reported.
    const auto fail = [this](const QSqlError& error) {
        run(_db, QStringLiteral("ROLLBACK"));
        return _problemOf(error);
    };
    QSqlQuery version(_db);
    if (!version.exec(QStringLiteral("SELECT application_id, user_version FROM pragma_application_id, "
                                     "pragma_user_version")) ||
        !version.next())
        return fail(version.lastError());
    // True when another instance made the tables while this one waited for the lock; dropping them
    // now would lose its rows. The transaction then commits without changes.
    const bool current = version.value(0).toInt() == kApplicationId && version.value(1).toInt() == kSchemaVersion;
    version.finish();
    if (!current) {
        // Both ids are part of the database header and commit or roll back with the tables, so a
        // stop halfway does not leave a file marked as current without its tables.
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
