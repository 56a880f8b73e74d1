// The verified-files database: records kept while files are unchanged, verdicts per DAT contents, damaged files
// moved aside, several writers at once, and a folder that cannot hold it.
#include "services/collection/verified_files.h"

#include "services/settings/settings_store.h"

#include "../../as_nobody.h"
#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A record of `tracks` tracks with a digest of each algorithm, made from the track number and `seed`.
HashRecord recordOf(int tracks, const QList<HashAlgorithm>& algorithms, const QString& seed = "a") {
    // The digests are made-up strings, not hashes of a file's bytes. The tests only check that
    // what was stored comes back, and a different `seed` gives a record that differs in each
    // digest.
    HashRecord record{QStringLiteral("CD-ROM"), {}, QStringLiteral("FILE \"x (Track 1).bin\" BINARY\n")};
    for (int n = 1; n <= tracks; ++n) {
        // For track 2 with seed "a" this gives type AUDIO, size 2 * 2352 * 300 = 1411200, and
        // digests that read "a-2-" followed by the algorithm's enum number.
        HashTrack track{
            n, n == 1 ? QStringLiteral("MODE2/2352") : QStringLiteral("AUDIO"), quint64(n) * 2352 * 300, {}};
        for (HashAlgorithm algorithm : algorithms)
            track.digests.insert(algorithm, QStringLiteral("%1-%2-%3").arg(seed).arg(n).arg(int(algorithm)));
        record.tracks.append(track);
    }
    return record;
}

// The record as text, for comparison.
QString textOf(const std::optional<HashRecord>& record) {
    // A miss has a text of its own, so hits and misses go through the same EXPECT_EQ and a failure
    // prints what came back instead.
    if (!record)
        return QStringLiteral("none");
    QString out = record->detectedType.value_or("?") + " | " + record->redumpCue.value_or("?");
    for (const HashTrack& track : record->tracks) {
        out += QStringLiteral(" | %1 %2 %3")
                   .arg(track.number.value_or(-1))
                   .arg(track.type.value_or("?"))
                   .arg(track.size.value_or(0));
        // Two equal records give equal text only if their digests iterate in the same order,
        // whichever order they were inserted in.
        for (auto digest = track.digests.cbegin(); digest != track.digests.cend(); ++digest)
            out += QStringLiteral(" %1=%2").arg(int(digest.key())).arg(digest.value());
    }
    return out;
}

// Stores the record of a file as a job does: the file's stamp taken before hashing.
void hashed(VerifiedFiles& files, const QString& path, const HashRecord& record) {
    const std::optional<VerifiedFiles::Stamp> before = VerifiedFiles::stampOf(path);
    // A failed ASSERT returns from this helper only, which must therefore be void. The calling
    // test carries on, with the failure recorded and nothing remembered.
    ASSERT_TRUE(before) << path;
    files.remember(path, *before, record);
}

void setModified(const QString& path, const QDateTime& time) {
    // ReadWrite opens without truncating, so contents and size stay as they are and only the time
    // is moved.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Reads the database file through a connection of the test's own.
struct Inspect {
    // Qt keeps connections in a registry by name, and adding a name already in use replaces that
    // connection. A fresh UUID keeps this one apart from other connections in the process. Opening
    // also creates the file if it is absent, which otherSchemaDatabase relies on.
    explicit Inspect(const QString& path) : name(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
    }
    // Qt wants no QSqlDatabase or QSqlQuery still using a connection when it is removed. That
    // holds because the constructor and column() keep theirs in local variables.
    ~Inspect() { QSqlDatabase::removeDatabase(name); }
    // Gives the first column of each row. Statements without rows, such as CREATE TABLE, run too
    // and give an empty list.
    QStringList column(const QString& statement) const {
        QSqlQuery query(QSqlDatabase::database(name));
        QStringList out;
        // The error comes back as if it were a row, so a failed statement cannot pass for an empty
        // table.
        if (!query.exec(statement))
            return {"error: " + query.lastError().text()};
        while (query.next())
            out << query.value(0).toString();
        return out;
    }
    QString name;
};

const QList<HashAlgorithm> sha1Crc32Md5{HashAlgorithm::sha1, HashAlgorithm::crc32, HashAlgorithm::md5};

// GoogleTest builds a new fixture for each test, so each has its own folder and starts without a
// database. Within a test, several VerifiedFiles instances on db() share one file, which is how
// the tests tell stored rows from remembered ones.
class VerifiedFilesTest : public ::testing::Test {
protected:
    // Nothing here creates the settings folder; the first test expects open() to succeed without
    // it.
    QString db() const { return dir.filePath("settings/verified_files.sqlite"); }
    // Calling this again for the same name rewrites the file, which gives it a new stamp even if
    // the bytes are equal.
    QString chd(const QString& name, const QByteArray& bytes = "chd") const {
        const QString path = dir.filePath("games/" + name);
        writeAll(path, bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(VerifiedFilesTest, ARecordComesBackWhileTheFileIsUnchanged) {
    const QString path = chd("a.chd");
    const HashRecord record = recordOf(3, sha1Crc32Md5);
    {
        // This scope ends without a flush, so the record can reach the second instance only if the
        // destructor writes what is pending.
        VerifiedFiles files(db());
        EXPECT_EQ(files.open(), QString());
        EXPECT_TRUE(files.persistent());
        hashed(files, path, record);
        // Before it is written, the same instance sees it.
        EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::sha1})), textOf(record));
    }
    VerifiedFiles files(db());
    EXPECT_EQ(files.open(), QString());
    EXPECT_EQ(textOf(files.lookup(path, sha1Crc32Md5)), textOf(record));
    // The same file by another spelling of its path.
    EXPECT_EQ(textOf(files.lookup(dir.filePath("games/../games/./a.chd"), {})), textOf(record));
    // The new file has the same bytes as a.chd and the empty list asks for no algorithm, yet it is
    // a miss: records belong to a path, not to contents.
    EXPECT_EQ(textOf(files.lookup(chd("other.chd"), {})), "none");
}

TEST_F(VerifiedFilesTest, DefaultPathIsBesideTheSettingsFile) {
    const QString exe = dir.filePath("exe"), support = dir.filePath("support");
    // The store is one object for the whole process, so what load() sets stays until the next
    // load().
    SettingsStore& store = SettingsStore::instance();
    store.load({exe, std::nullopt, support});
    EXPECT_EQ(VerifiedFiles::defaultPath(store.configPath().value_or(QString())), support + "/verified_files.sqlite");
    // The file must exist before the second load(). Its portable mode moves the settings, and with
    // them the database, from the support folder to the one of the program.
    writeAll(exe + "/tessaly.toml", "[app]\nmode = \"portable\"\n");
    store.load({exe, std::nullopt, support});
    EXPECT_EQ(VerifiedFiles::defaultPath(store.configPath().value_or(QString())), exe + "/verified_files.sqlite");
}

enum class Change { size, modificationTime, removed, changedWhileHashing };

// Joins the fixture's folder and helpers with GetParam(), so each kind of change runs as a test
// with its own database.
class VerifiedFilesChangeTest : public VerifiedFilesTest, public ::testing::WithParamInterface<Change> {};

TEST_P(VerifiedFilesChangeTest, AChangedFileIsAMiss) {
    const QString path = chd("a.chd", "same bytes");
    const QDateTime time = QDateTime::currentDateTime().addSecs(-3600);
    setModified(path, time);
    VerifiedFiles files(db());
    ASSERT_EQ(files.open(), QString());
    // Taken before the switch, so every case hands remember() the stamp of the original ten bytes,
    // even where the file changes first.
    const std::optional<VerifiedFiles::Stamp> before = VerifiedFiles::stampOf(path);
    ASSERT_TRUE(before);
    switch (GetParam()) {
    case Change::size:
        files.remember(path, *before, recordOf(1, {HashAlgorithm::sha1}));
        writeAll(path, "same bytes, longer");
        // The size goes from 10 to 18 bytes while the modification time is put back, so the time
        // cannot be what gives the change away.
        setModified(path, time);
        break;
    case Change::modificationTime:
        files.remember(path, *before, recordOf(1, {HashAlgorithm::sha1}));
        // The size stays at 10 bytes and the time moves by one millisecond, so a stamp that kept
        // whole seconds could miss this.
        setModified(path, time.addMSecs(1));
        break;
    case Change::removed:
        files.remember(path, *before, recordOf(1, {HashAlgorithm::sha1}));
        QFile::remove(path);
        break;
    case Change::changedWhileHashing:
        // Here the file changes between the stamp and remember(), as it might during a long
        // hashing. The record is stored under the old stamp of 10 bytes, and the file now has 11.
        writeAll(path, "other bytes");
        setModified(path, time);
        files.remember(path, *before, recordOf(1, {HashAlgorithm::sha1}));
        break;
    }
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::sha1})), "none");
    // The first lookup ran while the record could still be pending; after the flush the same
    // question is put to the written row.
    files.flush();
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::sha1})), "none");
}

INSTANTIATE_TEST_SUITE_P(Changes, VerifiedFilesChangeTest,
                         ::testing::Values(Change::size, Change::modificationTime, Change::removed,
                                           Change::changedWhileHashing));

TEST_F(VerifiedFilesTest, EveryTrackMustHaveEveryAlgorithmAskedFor) {
    const QString path = chd("a.chd");
    HashRecord record = recordOf(2, {HashAlgorithm::sha1, HashAlgorithm::crc32});
    // MD5 is now somewhere in the record but not on track 1, so a check that looked at the record
    // as a whole would wrongly accept it.
    record.tracks[1].digests.insert(HashAlgorithm::md5, "only-track-2");
    VerifiedFiles files(db());
    ASSERT_EQ(files.open(), QString());
    hashed(files, path, record);
    files.flush();
    // The order of the algorithms asked for does not matter, and a hit returns the whole record,
    // including the MD5 nobody asked for.
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::crc32, HashAlgorithm::sha1})), textOf(record));
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::sha1, HashAlgorithm::md5})), "none");
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::xxh3})), "none");

    // Hashing the unchanged file again for MD5 alone adds it to what is kept.
    hashed(files, path, recordOf(2, {HashAlgorithm::md5}));
    files.flush();
    // The merge works per digest: SHA-1 and CRC32 stay, track 1 gains an MD5, and the
    // "only-track-2" value gives way to the newly hashed one.
    EXPECT_EQ(textOf(files.lookup(path, sha1Crc32Md5)), textOf(recordOf(2, sha1Crc32Md5)));
}

TEST_F(VerifiedFilesTest, VerdictsAreKeptPerDatContentsAndDroppedWithTheRecord) {
    const QString path = chd("a.chd");
    const QString datA = chd("a.dat", "dat a"), datB = chd("b.dat", "dat b");
    const QString keyA = VerifiedFiles::datKey({datA});
    // The DATs are given in reverse order on purpose: the key stands for the set of files, not for
    // their order.
    const QString keyAB = VerifiedFiles::datKey({datB, datA});
    EXPECT_EQ(keyAB, VerifiedFiles::datKey({datA, datB}));
    EXPECT_NE(keyA, keyAB);
    const VerifiedFiles::Verdict verified{DatVerdict::Outcome::Verified, "Game (USA)", "Sony - PlayStation (1)"};
    const VerifiedFiles::Verdict noMatch{DatVerdict::Outcome::NoMatch, {}, {}};
    {
        VerifiedFiles files(db());
        ASSERT_EQ(files.open(), QString());
        // No verdict without a record of the file.
        files.rememberVerdict(path, keyA, verified);
        EXPECT_FALSE(files.verdict(path, keyA));
        hashed(files, path, recordOf(1, {HashAlgorithm::sha1}));
        files.rememberVerdict(path, keyA, verified);
        // One file can hold a verdict under each key at once; the second does not replace the
        // first.
        files.rememberVerdict(path, keyAB, noMatch);
    }
    VerifiedFiles files(db());
    ASSERT_EQ(files.open(), QString());
    EXPECT_EQ(files.verdict(path, keyA), verified);
    EXPECT_EQ(files.verdict(path, keyAB), noMatch);
    EXPECT_FALSE(files.verdict(path, "another key"));

    // A DAT rewritten gives another key.
    setModified(datA, QDateTime::currentDateTime().addSecs(-60));
    // The bytes are still "dat a" and only the file's times moved, so the key does not rest on the
    // contents alone.
    EXPECT_NE(VerifiedFiles::datKey({datA}), keyA);

    // A new record of the file replaces its verdicts, before and after it is written.
    hashed(files, path, recordOf(1, {HashAlgorithm::sha1}, "b"));
    // The file itself did not change here. The new record alone is enough to drop the verdict,
    // since that was reached from the earlier digests.
    EXPECT_FALSE(files.verdict(path, keyA));
    files.flush();
    EXPECT_FALSE(files.verdict(path, keyA));
    files.rememberVerdict(path, keyA, noMatch);
    files.flush();
    EXPECT_EQ(files.verdict(path, keyA), noMatch);

    // A changed file has no verdict.
    writeAll(path, "changed");
    // Nothing was hashed again: the file went from 3 to 7 bytes, so the stamp no longer fits and
    // the verdict is withheld along with the record.
    EXPECT_FALSE(files.verdict(path, keyA));
}

TEST_F(VerifiedFilesTest, ARenamedFileKeepsItsRecordAndVerdicts) {
    const QString path = chd("a.chd"), renamed = dir.filePath("games/b.chd");
    const VerifiedFiles::Verdict verified{DatVerdict::Outcome::Verified, "Game", "Database"};
    const HashRecord record = recordOf(2, {HashAlgorithm::sha1});
    // With a flush, moved() has to change rows already in the database; without one, it has to
    // carry over what is still pending.
    for (bool flushedFirst : {true, false}) {
        SCOPED_TRACE(flushedFirst);
        // QFile::rename does not overwrite an existing file, so the b.chd of the first round has
        // to go before the second.
        QFile::remove(renamed);
        writeAll(path, "chd");
        {
            VerifiedFiles files(db());
            ASSERT_EQ(files.open(), QString());
            hashed(files, path, record);
            files.rememberVerdict(path, "key", verified);
            if (flushedFirst)
                files.flush();
            ASSERT_TRUE(QFile::rename(path, renamed));
            files.moved(path, renamed);
        }
        VerifiedFiles files(db());
        ASSERT_EQ(files.open(), QString());
        EXPECT_EQ(textOf(files.lookup(renamed, {HashAlgorithm::sha1})), textOf(record));
        EXPECT_EQ(files.verdict(renamed, "key"), verified);
        // The database outlives the rounds, so in the second it already holds a row for b.chd. One
        // path in the result means that row was replaced and none is left for a.chd.
        EXPECT_EQ(Inspect(db()).column("SELECT path FROM files"), QStringList{renamed});
        EXPECT_EQ(Inspect(db()).column("SELECT path FROM verdicts"), QStringList{renamed});
    }
}

// A real database of one hundred records, cut short.
QByteArray truncatedDatabase(const QString& scratch) {
    QTemporaryDir dir(scratch + "/truncated-XXXXXX");
    const QString path = dir.filePath("verified_files.sqlite");
    {
        VerifiedFiles files(path);
        files.open();
        for (int n = 0; n < 100; ++n) {
            const QString chd = dir.filePath(QStringLiteral("%1.chd").arg(n));
            writeAll(chd, "x");
            hashed(files, chd, recordOf(3, sha1Crc32Md5, QString::number(n)));
        }
    }
    // Read only after the scope above has closed the database, so that all hundred records are
    // written.
    const QByteArray whole = readAll(path);
    // The first third keeps the SQLite header, so the file still passes for a database, but pages
    // it refers to are gone. That gives "malformed" instead of "not a database".
    return whole.left(whole.size() / 3);
}

QByteArray otherSchemaDatabase(const QString& scratch) {
    const QString path = scratch + "/other.sqlite";
    {
        // Builds a sound SQLite file with a foreign table. The scope closes the connection before
        // the bytes are read.
        Inspect other(path);
        other.column("CREATE TABLE games (name TEXT)");
        other.column("INSERT INTO games VALUES ('x')");
    }
    return readAll(path);
}

// One kind of unusable file. `bytes` is a plain function pointer, so named functions and lambdas
// without captures fit, and `name` becomes part of the test's name, which allows only letters,
// digits and underscores.
struct Damage {
    const char* name;
    QByteArray (*bytes)(const QString& scratch);
    const char* reason; // a part of the warning's reason
};

class VerifiedFilesDamageTest : public VerifiedFilesTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(VerifiedFilesDamageTest, IsMovedAsideAndRebuilt) {
    const QByteArray damaged = GetParam().bytes(dir.path());
    ASSERT_FALSE(damaged.isEmpty());
    writeAll(db(), damaged);
    const QString path = chd("a.chd");
    {
        VerifiedFiles files(db());
        const QString warning = files.open();
        const QString start = "Warning: the verified-files database " + db() + " was damaged (";
        EXPECT_TRUE(warning.startsWith(start)) << warning;
        EXPECT_TRUE(warning.contains(GetParam().reason)) << warning;
        EXPECT_FALSE(warning.contains('\n'));
        const QStringList aside = QDir(QFileInfo(db()).path()).entryList({"verified_files.sqlite.damaged-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(warning.endsWith("; it was moved to " + QFileInfo(db()).dir().filePath(aside[0]) + " and rebuilt"))
            << warning;
        // The old file must survive byte for byte, since it is set aside and not repaired.
        EXPECT_EQ(readAll(QFileInfo(db()).dir().filePath(aside[0])), damaged);
        EXPECT_TRUE(files.persistent());
        hashed(files, path, recordOf(1, {HashAlgorithm::sha1}));
    }
    VerifiedFiles files(db());
    // An open without a warning shows that the rebuilt file is sound and is not set aside a second
    // time.
    EXPECT_EQ(files.open(), QString());
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::sha1})), textOf(recordOf(1, {HashAlgorithm::sha1})));
}

INSTANTIATE_TEST_SUITE_P(Files, VerifiedFilesDamageTest,
                         ::testing::Values(Damage{"garbage", [](const QString&) { return QByteArray(5000, '\x5a'); },
                                                  "file is not a database"},
                                           Damage{"truncated", truncatedDatabase, "malformed"},
                                           Damage{"other_schema", otherSchemaDatabase, "another program's tables"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerifiedFilesTest, AFileOfANewerVersionIsLeftAlone) {
    {
        VerifiedFiles files(db());
        ASSERT_EQ(files.open(), QString());
    }
    // The temporary Inspect is destroyed at the end of this statement, so the connection is closed
    // before the bytes are read for comparison.
    Inspect(db()).column("PRAGMA user_version=99");
    const QByteArray before = readAll(db());
    VerifiedFiles files(db());
    const QString warning = files.open();
    EXPECT_TRUE(warning.startsWith("Warning: the verified-files database " + db() + " cannot be used (a newer"))
        << warning;
    EXPECT_FALSE(files.persistent());
    EXPECT_EQ(readAll(db()), before);
}

// Writes `count` records under the name prefix, a flush at every batch.
void writeRecords(const QString& db, const QString& folder, const QString& prefix, int count) {
    // Each call has an instance of its own, so two writers meet only in the database file. The
    // .chd files must exist already, because hashed() needs their stamps.
    VerifiedFiles files(db);
    ASSERT_EQ(files.open(), QString());
    for (int n = 0; n < count; ++n) {
        const QString path = QStringLiteral("%1/%2-%3.chd").arg(folder, prefix).arg(n);
        hashed(files, path, recordOf(3, sha1Crc32Md5, prefix));
        files.rememberVerdict(path, "key", {DatVerdict::Outcome::Verified, prefix, "db"});
        // With 300 records this flushes at 0, 7, 14 and so on up to 294; records 295 to 299 are
        // left to the destructor.
        if (n % 7 == 0)
            files.flush();
    }
}

enum class Writers { threads, processes };

class VerifiedFilesWritersTest : public VerifiedFilesTest, public ::testing::WithParamInterface<Writers> {};

TEST_P(VerifiedFilesWritersTest, TwoWritersAtOnceKeepEveryRow) {
    constexpr int count = 300;
    for (const char* prefix : {"first", "second"})
        for (int n = 0; n < count; ++n)
            writeAll(dir.filePath(QStringLiteral("games/%1-%2.chd").arg(prefix).arg(n)), prefix);
    const QString games = dir.filePath("games");
    if (GetParam() == Writers::threads) {
        // The lambda refers to locals of this test, so the thread must be joined before they go
        // out of scope.
        std::thread other([&] { writeRecords(db(), games, "second", count); });
        writeRecords(db(), games, "first", count);
        other.join();
    } else {
        // No VerifiedFiles is open in this test yet, which matters because an SQLite connection
        // must not be carried across a fork.
        const pid_t child = fork();
        if (child == 0) {
            writeRecords(db(), games, "second", count);
            // _exit skips destructors, so the child does not delete the temporary folder the
            // parent still uses, nor go on to run other tests. Its failures reach the parent only
            // through this status.
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        ASSERT_GT(child, 0);
        writeRecords(db(), games, "first", count);
        int status = 0;
        waitpid(child, &status, 0);
        // Checking WIFEXITED first makes a child killed by a signal count as a failure too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Inspect inspect(db());
    EXPECT_EQ(inspect.column("PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(inspect.column("SELECT count(*) FROM files"), QStringList{QString::number(2 * count)});
    EXPECT_EQ(inspect.column("SELECT count(*) FROM verdicts"), QStringList{QString::number(2 * count)});
    VerifiedFiles files(db());
    ASSERT_EQ(files.open(), QString());
    // Looks up number 299 of each writer, one of those written after the last explicit flush.
    for (const char* prefix : {"first", "second"})
        EXPECT_EQ(textOf(files.lookup(QStringLiteral("%1/%2-%3.chd").arg(games, prefix).arg(count - 1), {})),
                  textOf(recordOf(3, sha1Crc32Md5, prefix)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, VerifiedFilesWritersTest, ::testing::Values(Writers::threads, Writers::processes));

// What opening the database at `path` gives, as "<persistent> <warning>", with the cache then used in memory.
// `unprivileged`: as "nobody" would see it.
QString openedAs(const QString& path, const QString& chd, bool unprivileged) {
    const auto attempt = [&path, &chd] {
        VerifiedFiles files(path);
        const QString warning = files.open();
        const std::optional<VerifiedFiles::Stamp> stamp = VerifiedFiles::stampOf(chd);
        // The function returns a value, so ASSERT cannot be used here; this text fails the
        // caller's check instead.
        if (!stamp)
            return QStringLiteral("no stamp");
        files.remember(chd, *stamp, recordOf(1, {HashAlgorithm::sha1}));
        files.flush();
        const bool kept = files.lookup(chd, {HashAlgorithm::sha1}).has_value();
        // The booleans print as 0 or 1, so "0 1 Warning: ..." means not persistent but still found
        // after a flush. The warning goes in last, so a percent sign in its path is not taken for
        // a placeholder.
        return QStringLiteral("%1 %2 %3").arg(files.persistent()).arg(kept).arg(warning);
    };
    if (!unprivileged)
        return attempt();
    const std::optional<QByteArray> out = runAsNobody([&attempt] { return attempt().toUtf8(); });
    return out ? QString::fromUtf8(*out) : QStringLiteral("child failed");
}

TEST_F(VerifiedFilesTest, AFolderThatCannotHoldItLeavesACacheInMemory) {
    const QString chdPath = chd("a.chd");
    QFile::setPermissions(chdPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // QTemporaryDir gives access to its owner alone. Without these rights "nobody" could not reach
    // the file, and the test would fail for lack of a stamp.
    QFile::setPermissions(dir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(dir.filePath("games"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // The execute bits let "nobody" enter the folder; with no write bit, no file can be created in
    // it, which includes SQLite's journal.
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    const QString locked = dir.filePath("locked"), lockedWithFile = dir.filePath("locked-with-file");
    QDir().mkpath(locked);
    {
        // The database has to be made before its folder is locked, and closed before its
        // permissions change.
        VerifiedFiles existing(lockedWithFile + "/verified_files.sqlite");
        ASSERT_EQ(existing.open(), QString());
    }
    QFile::setPermissions(lockedWithFile + "/verified_files.sqlite", QFile::ReadOwner | QFile::ReadOther);
    for (const QString& folder : {locked, lockedWithFile})
        QFile::setPermissions(folder, readOnly);
    // A folder without write permission, empty or holding the file; a folder that cannot be made.
    for (const QString& path : {locked + "/verified_files.sqlite", lockedWithFile + "/verified_files.sqlite",
                                chdPath + "/x/verified.sqlite"}) {
        SCOPED_TRACE(path.toStdString());
        // False for the empty folder and for the path below a.chd, which is a regular file and
        // cannot hold a folder; true for the folder with a database. The failed open must leave
        // each as it was.
        const bool existed = QFileInfo::exists(path);
        const QString got = openedAs(path, chdPath, true);
        EXPECT_TRUE(got.startsWith("0 1 Warning: the verified-files database " + path + " cannot be used (")) << got;
        EXPECT_TRUE(got.endsWith("); this job remembers what it hashes only until it ends")) << got;
        EXPECT_EQ(QFileInfo::exists(path), existed);
    }
    // Without write permission an ordinary user cannot delete the contents, and the temporary
    // folder would be left behind.
    for (const QString& folder : {locked, lockedWithFile})
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
