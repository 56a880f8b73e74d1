// The one writer of new files: whole or not at all, never over another file (but the settings file it replaces),
// and nothing left behind, whether the folder takes unnamed files or the named stand-in is used.
#include "services/util/file_publisher.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Staging = FilePublisher::Staging;

// Hidden files are included so that a leftover temporary file with a leading dot is seen. Sorting
// by name gives a fixed order to compare; folders are not listed.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs each test once per way of staging, as both must give the same results.
class FilePublisherTest : public ::testing::TestWithParam<Staging> {
protected:
    FilePublisher publisher{GetParam()};
    QTemporaryDir dir;
};

} // namespace

TEST_P(FilePublisherTest, ANewFileTakesTheFirstFreeNameAndReplacesNothing) {
    const QString folder = dir.filePath("new/deeper");
    writeAll(folder + "/Game.hashes.txt", "first");
    writeAll(folder + "/Game (2).hashes.txt", "second");
    // The plain name and (2) are taken, so the file gets (3). The number goes between stem and
    // suffix, which is why they are passed apart.
    const FilePublisher::Result result = publisher.publishNew(folder, "Game", ".hashes.txt", "third");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.path, folder + "/Game (3).hashes.txt");
    EXPECT_EQ(readAll(folder + "/Game.hashes.txt"), "first");
    EXPECT_EQ(readAll(folder + "/Game (2).hashes.txt"), "second");
    EXPECT_EQ(readAll(result.path), "third");
    EXPECT_EQ(filesIn(folder), QStringList({"Game (2).hashes.txt", "Game (3).hashes.txt", "Game.hashes.txt"}));

    // Neither made nor made/here exists, so publishing has to create both folders.
    const FilePublisher::Result created = publisher.publishNew(dir.filePath("made/here"), "a", ".log", "x");
    EXPECT_TRUE(created.ok()) << created.error;
    EXPECT_EQ(readAll(dir.filePath("made/here/a.log")), "x");
    // Temporary files are often created for their owner alone, so the published file's permissions
    // need their own check.
    EXPECT_EQ(QFileInfo(dir.filePath("made/here/a.log")).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther)
        << "readable like any file the user makes";
}

TEST_P(FilePublisherTest, AnExactNameIsRefusedWhenTakenAndNothingIsLeftBehind) {
    writeAll(dir.filePath("Set.m3u"), "mine\n");
    // An exact name gets no numbered alternative: when it is taken, the call fails and the other
    // file keeps its content.
    const FilePublisher::Result refused = publisher.publishExact(dir.filePath("Set.m3u"), "theirs\n");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.warning(), "Warning: could not write " + dir.filePath("Set.m3u") + ": File exists");
    EXPECT_EQ(readAll(dir.filePath("Set.m3u")), "mine\n");

    const FilePublisher::Result written = publisher.publishExact(dir.filePath("Other.m3u"), "a\nb\n");
    EXPECT_TRUE(written.ok()) << written.error;
    EXPECT_EQ(readAll(dir.filePath("Other.m3u")), "a\nb\n");
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Other.m3u", "Set.m3u"})) << "no temporary file left";
}

TEST_P(FilePublisherTest, TheSettingsFileIsReplacedWhole) {
    const QString path = dir.filePath("cfg/tessaly.toml");
    // The first round creates the folder and the file, the second replaces a file that exists.
    for (const QByteArray& text : {QByteArray("[a]\nx = 1\n"), QByteArray("[a]\nx = 2\n")}) {
        const FilePublisher::Result result = publisher.replace(path, text);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(readAll(path), text);
    }
    EXPECT_EQ(filesIn(dir.filePath("cfg")), QStringList{"tessaly.toml"});
}

// A failure is a warning line naming the path and the reason; nothing is left behind.
TEST_P(FilePublisherTest, AFailureBecomesAWarningLine) {
    // Three obstacles: a file where a folder is needed, a folder where the settings file should
    // go, and a name that is too long.
    writeAll(dir.filePath("file"), "not a folder");
    writeAll(dir.filePath("ok/occupied"), "x");
    QDir().mkpath(dir.filePath("ok/occupied.d"));
    // 300 characters exceed the 255 bytes that common Linux file systems allow for a name. This
    // must end in an error and not in a search for a free number.
    const QString longStem(300, QLatin1Char('x'));
    // The warnings name the full path of the intended file, without a number, and end with the
    // system's own error text, so the expected wording depends on the platform.
    const std::pair<FilePublisher::Result, QString> cases[] = {
        {publisher.publishNew(dir.filePath("file/sub"), "Game", ".hashes.json", "{}"),
         "Warning: could not write " + dir.filePath("file/sub/Game.hashes.json") +
             ": cannot create the folder (Not a directory)"},
        {publisher.publishNew(dir.filePath("ok"), longStem, ".hashes.json", "{}"),
         "Warning: could not write " + dir.filePath("ok/" + longStem + ".hashes.json") + ": File name too long"},
        {publisher.replace(dir.filePath("ok/occupied.d"), "x"),
         "Warning: could not write " + dir.filePath("ok/occupied.d") + ": Is a directory"},
    };
    for (const auto& [result, warning] : cases) {
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.warning(), warning);
    }
    // The folder occupied.d still exists but is not listed, since filesIn returns files.
    EXPECT_EQ(filesIn(dir.filePath("ok")), QStringList{"occupied"}) << "no temporary file left";
}

// The last argument names the two variants, so a failing test shows its staging instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Staging, FilePublisherTest, ::testing::Values(Staging::unnamedFirst, Staging::namedTemporary),
                         [](const ::testing::TestParamInfo<Staging>& info) {
                             return info.param == Staging::unnamedFirst ? "Unnamed" : "NamedTemporary";
                         });
