// What the verified-files database trusts: a row only while the file has the stamp it was read under (device,
// inode, size, modification and status-change times), was not changed in the tick of its read, and was read after
// the cut-off; a rename by the app keeps the row only when nothing else changed.
#include "verified_files_fixture.h"

#include "../../qt_printers.h"

#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace verified_files_test;

// Ways a file changes under a stamp of size and modification time alone; each is a miss now.
enum class Change {
    size,
    modificationTime,
    removed,
    changedWhileHashing,
    rewrittenWithRestoredTime, // cp -p, rsync -a, touch -r, unzip: same size, same modification time
    replacedByRename,          // a new file of the same size and time moved over it
    linkRetargeted,            // the path is a link, now to another file of the same size and time
};

class VerifiedFilesChangeTest : public VerifiedFilesTest, public ::testing::WithParamInterface<Change> {};

TEST_P(VerifiedFilesChangeTest, AChangedFileIsAMiss) {
    const QDateTime time = QDateTime::currentDateTime().addSecs(-3600);
    const QString real = chd("real.chd", "same bytes");
    const QString path =
        GetParam() == Change::linkRetargeted ? dir.filePath("games/a.chd") : chd("a.chd", "same bytes");
    if (GetParam() == Change::linkRetargeted) {
        ASSERT_TRUE(QFile::link(real, path));
    }
    setModified(real, time);
    setModified(path, time);
    VerifiedFiles files(db());
    ASSERT_EQ(files.open(), QString());
    const std::optional<VerifiedFiles::Stamp> before = VerifiedFiles::stampOf(path);
    ASSERT_TRUE(before);
    const qint64 readNs = VerifiedFiles::nowNs();
    const auto remember = [&] {
        files.remember(path, *before, readNs, recordOf(1, {HashAlgorithm::sha1}));
    };
    // A later tick of the kernel's clock than the stamp's, as any real change after a read would have.
    const auto later = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    switch (GetParam()) {
    case Change::size:
        remember();
        writeAll(path, "same bytes, longer");
        setModified(path, time);
        break;
    case Change::modificationTime:
        remember();
        setModified(path, time.addMSecs(1));
        break;
    case Change::removed:
        remember();
        QFile::remove(path);
        break;
    case Change::changedWhileHashing:
        writeAll(path, "other byte");
        setModified(path, time);
        remember();
        break;
    case Change::rewrittenWithRestoredTime:
        remember();
        later();
        writeAll(path, "other byte");
        setModified(path, time);
        break;
    case Change::replacedByRename: {
        remember();
        const QString other = chd("other.chd", "other byte");
        setModified(other, time);
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        break;
    }
    case Change::linkRetargeted: {
        remember();
        const QString other = chd("other.chd", "other byte");
        setModified(other, time);
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(other, path));
        break;
    }
    }
    if (GetParam() != Change::removed) {
        ASSERT_EQ(QFileInfo(path).size(), GetParam() == Change::size ? 18 : 10);
    }
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::sha1})), "none");
    files.flush();
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::sha1})), "none");
}

INSTANTIATE_TEST_SUITE_P(Changes, VerifiedFilesChangeTest,
                         ::testing::Values(Change::size, Change::modificationTime, Change::removed,
                                           Change::changedWhileHashing, Change::rewrittenWithRestoredTime,
                                           Change::replacedByRename, Change::linkRetargeted));

// A change in the same tick of the file system's clock as the read keeps the modification time: a row is trusted only
// when the file's time is safely older than the read's start.
TEST_F(VerifiedFilesTest, ARowReadTooSoonAfterTheFilesLastChangeIsNotTrusted) {
    const QString path = chd("a.chd");
    const qint64 modified = VerifiedFiles::stampOf(path)->modifiedNs;
    const struct {
        qint64 readNs;
        bool trusted;
    } cases[] = {
        {modified, false},
        {modified + VerifiedFiles::racyMarginNs, false},
        {modified + 2'000'000'000, false}, // FAT's tick
        {modified + VerifiedFiles::racyMarginNs + 1, true},
        {modified + qint64(3600) * 1'000'000'000, true},
    };
    for (const auto& c : cases) {
        VerifiedFiles files(db());
        ASSERT_EQ(files.open(), QString());
        hashed(files, path, recordOf(1, {HashAlgorithm::sha1}), c.readNs);
        files.flush();
        EXPECT_EQ(files.lookup(path, {HashAlgorithm::sha1}).has_value(), c.trusted) << c.readNs - modified;
        if (c.trusted) {
            EXPECT_EQ(files.lookup(path, {HashAlgorithm::sha1})->readNs, c.readNs);
        }
    }
    // A file changed just now, read now: not trusted until it is read again later.
    writeAll(path, "new");
    VerifiedFiles files(db());
    ASSERT_EQ(files.open(), QString());
    hashed(files, path, recordOf(1, {HashAlgorithm::sha1}));
    EXPECT_EQ(textOf(files.lookup(path, {HashAlgorithm::sha1})), "none");
}

TEST_F(VerifiedFilesTest, RowsReadBeforeTheCutOffAreNotTrusted) {
    const QString path = chd("a.chd");
    setModified(path, QDateTime::currentDateTime().addDays(-20));
    const qint64 read = VerifiedFiles::nowNs() - qint64(10) * 24 * 3600 * 1'000'000'000;
    VerifiedFiles files(db());
    ASSERT_EQ(files.open(), QString());
    files.remember(path, *VerifiedFiles::stampOf(path), read, recordOf(1, {HashAlgorithm::sha1}));
    EXPECT_TRUE(files.lookup(path, {}).has_value());
    files.setReadAfter(read + 1);
    EXPECT_FALSE(files.lookup(path, {}).has_value());
    files.setReadAfter(read);
    EXPECT_TRUE(files.lookup(path, {}).has_value());
}

TEST_F(VerifiedFilesTest, ARenamedFileKeepsItsRecordAndVerdictsUnlessItChanged) {
    const QString path = dir.filePath("games/a.chd"), renamed = dir.filePath("games/b.chd");
    const VerifiedFiles::Verdict verified{DatVerdict::Outcome::Verified, "Game", "Database"};
    const HashRecord record = recordOf(2, {HashAlgorithm::sha1});
    for (bool flushedFirst : {true, false})
        for (bool changedFirst : {false, true}) {
            SCOPED_TRACE(QStringLiteral("flushed first %1, changed first %2").arg(flushedFirst).arg(changedFirst));
            QFile::remove(renamed);
            writeAged(path, "chd");
            {
                VerifiedFiles files(db());
                ASSERT_EQ(files.open(), QString());
                hashed(files, path, record);
                files.rememberVerdict(path, "key", verified);
                if (flushedFirst)
                    files.flush();
                if (changedFirst)
                    writeAged(path, "CHD");
                // As the job does: the stamp just before the rename, which gives the file a new status-change time.
                const std::optional<VerifiedFiles::Stamp> before = VerifiedFiles::stampOf(path);
                ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(renamed).constData()), 0);
                files.moved(path, renamed, before);
            }
            VerifiedFiles files(db());
            ASSERT_EQ(files.open(), QString());
            const Inspect inspect(db());
            if (changedFirst) {
                EXPECT_EQ(textOf(files.lookup(renamed, {HashAlgorithm::sha1})), "none");
                EXPECT_EQ(inspect.column("SELECT path FROM files"), QStringList());
                EXPECT_EQ(inspect.column("SELECT path FROM verdicts"), QStringList());
                continue;
            }
            EXPECT_EQ(textOf(files.lookup(renamed, {HashAlgorithm::sha1})), textOf(record));
            EXPECT_EQ(files.verdict(renamed, "key"), verified);
            EXPECT_EQ(inspect.column("SELECT path FROM files"), QStringList{renamed});
            EXPECT_EQ(inspect.column("SELECT path FROM verdicts"), QStringList{renamed});
        }
}

} // namespace
