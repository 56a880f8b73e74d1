// Playlists changed in place: what a line names, a locked change that keeps a link a link, completing a disc set's
// playlist, and the journal that lets a later job finish a rename's playlists.
#include "services/files/disc_set_playlist.h"
#include "services/files/playlist_file.h"
#include "services/files/playlist_lines.h"
#include "services/files/rename_journal.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(PlaylistLines, NameAFileFromThePlaylistsFolder) {
    const QDir folder("/games/psx");
    // Blanks around the name and a trailing carriage return are not part of it, and backslashes
    // count as separators. A relative name starts at the folder, so ../other/x.chd from /games/psx
    // is /games/other/x.chd. Comments and blank lines name no file, which shows as an empty
    // target.
    const std::pair<QByteArray, QString> cases[] = {
        {"Game (Disc 1).chd", "/games/psx/Game (Disc 1).chd"},
        {"  Game.chd \r", "/games/psx/Game.chd"},
        {".multidisc/Game.chd", "/games/psx/.multidisc/Game.chd"},
        {".\\sub\\Game.chd", "/games/psx/sub/Game.chd"},
        {"../other/x.chd", "/games/other/x.chd"},
        {"/abs/x.chd", "/abs/x.chd"},
        {"#EXTM3U", ""},
        {"  # Game.chd", ""},
        {"", ""},
        {"\r", ""},
    };
    for (const auto& [line, target] : cases)
        EXPECT_EQ(PlaylistLines::target(line, folder), target) << line.constData();
}

TEST(PlaylistLines, RenameOnlyTheLinesNamingTheFile) {
    const QDir folder("/games");
    const QString old = "/games/.multidisc/track.chd";
    // Only the last part of the path changes; indent, kind of separator and carriage return stay
    // as they were. The match is on the full resolved path, so an equal file name in another
    // folder is not enough. A result of nullopt means the line does not name the file.
    const std::pair<QByteArray, std::optional<QByteArray>> cases[] = {
        {".multidisc/track.chd", ".multidisc/Game (Disc 1).chd"},
        {"  .multidisc/track.chd\r", "  .multidisc/Game (Disc 1).chd\r"},
        {".multidisc\\track.chd", ".multidisc\\Game (Disc 1).chd"},
        {"/games/.multidisc/track.chd", "/games/.multidisc/Game (Disc 1).chd"},
        {"track.chd", std::nullopt}, // /games/track.chd: another file
        {".multidisc/track.chd.bak", std::nullopt},
        {"#.multidisc/track.chd", std::nullopt},
    };
    for (const auto& [line, renamed] : cases)
        EXPECT_EQ(PlaylistLines::renamed(line, folder, old, "Game (Disc 1).chd"), renamed) << line.constData();
}

TEST(PlaylistFile, ChangesALinksTargetAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString target = dir.filePath("shared/Game.m3u"), link = dir.filePath("games/Game.m3u");
    writeAll(target, "a.chd\n");
    QDir().mkpath(dir.filePath("games"));
    ASSERT_TRUE(QFile::link(target, link));
    // This mode differs from the usual 0644, so a replacement file made with default permissions
    // would be noticed below.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    // The callback gets the current content and returns the new content, or nullopt to leave the
    // file as it is.
    const PlaylistFile::Result result =
        PlaylistFile::edit(link, [](const QByteArray& current) { return std::optional(current + "b.chd\n"); });
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.error, QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), "a.chd\nb.chd\n");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // No change, no write; a link to nothing is named.
    EXPECT_FALSE(PlaylistFile::edit(link, [](const QByteArray&) { return std::nullopt; }).changed);
    QFile::remove(target);
    // The link is still there but its target is gone. The callback does offer content, so the edit
    // has to fail by itself and say why.
    EXPECT_EQ(PlaylistFile::edit(link, [](const QByteArray& c) { return std::optional(c); }).error,
              "it is a link to a file that does not exist");
}

// Two processes each add lines to one playlist at once: every line of both lands.
TEST(PlaylistFile, ChangesOfTwoProcessesBothLand) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Game.m3u");
    writeAll(path, "");
    constexpr int rounds = 60;
    // Each edit reads the whole playlist and writes it back one line longer. Unless reading and
    // writing happen under one lock, a process could write back old content and lose the line that
    // the other had just added.
    const auto append = [&path](const char* who) {
        for (int n = 0; n < rounds; ++n)
            PlaylistFile::edit(path, [&](const QByteArray& current) {
                return std::optional(current + who + QByteArray::number(n) + '\n');
            });
    };
    const pid_t child = fork();
    if (child == 0) {
        append("child ");
        // The child must stop here: if it went on, it would run the parent's checks and then the
        // destructor of its own copy of dir, which removes the folder the parent is still using.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    append("parent ");
    int status = 0;
    waitpid(child, &status, 0);
    const QList<QByteArray> lines = readAll(path).split('\n');
    // Both processes add 60 lines, 120 together. Each line ends with a break, so the split yields
    // one more, empty piece: 121.
    EXPECT_EQ(lines.size(), 2 * rounds + 1);
    for (int n = 0; n < rounds; ++n)
        for (const char* who : {"child ", "parent "})
            EXPECT_TRUE(lines.contains(who + QByteArray::number(n))) << who << n;
}

TEST(DiscSetPlaylist, AnExistingPlaylistGetsTheDiscsItLacks) {
    const QStringList set = {"Game (Disc 1).chd", "Game (Disc 2).chd", "Game (Disc 3).chd"};
    // Missing discs go next to the discs already listed, and no existing line is moved: if only
    // Disc 3 is there, 1 and 2 go before it, and in the order 3, 1 Disc 2 goes after 1. New lines
    // use the file's own line break, and an unfinished last line gets one first. The result is
    // nullopt if nothing is missing or if no line names a disc of the set.
    const struct {
        const char* name;
        QByteArray current;
        std::optional<QByteArray> completed;
    } cases[] = {
        {"the middle disc", "Game (Disc 1).chd\nGame (Disc 3).chd\n",
         "Game (Disc 1).chd\nGame (Disc 2).chd\nGame (Disc 3).chd\n"},
        {"the first discs", "#EXTM3U\nGame (Disc 3).chd\n",
         "#EXTM3U\nGame (Disc 1).chd\nGame (Disc 2).chd\nGame (Disc 3).chd\n"},
        {"the last disc, no final break", "Game (Disc 1).chd\r\nGame (Disc 2).chd",
         "Game (Disc 1).chd\r\nGame (Disc 2).chd\r\nGame (Disc 3).chd\r\n"},
        {"named by path", "./Game (Disc 2).chd\n", "Game (Disc 1).chd\n./Game (Disc 2).chd\nGame (Disc 3).chd\n"},
        {"the user's order kept", "Game (Disc 3).chd\nGame (Disc 1).chd\n",
         "Game (Disc 3).chd\nGame (Disc 1).chd\nGame (Disc 2).chd\n"},
        {"complete", "Game (Disc 1).chd\nGame (Disc 2).chd\nGame (Disc 3).chd\n", std::nullopt},
        {"another playlist of the name", "Game (Disc 1).cue\nGame (Disc 2).cue\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiscSetPlaylist::completed(c.current, "/games", set), c.completed) << c.name;
}

TEST(RenameJournal, AStepReadsBackWhole) {
    const RenameJournal::Step step{"/games/a.chd", "/games/Game (USA).chd", {"/games", "/"}};
    EXPECT_EQ(RenameJournal::decode(RenameJournal::encode(step)), step);
    const QByteArray bytes = RenameJournal::encode(step);
    // Tries every shorter beginning of the bytes, from none at all to all but the last one. A
    // journal cut off in the middle of a write must be refused, not read as a step with a
    // shortened path.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(RenameJournal::decode(bytes.left(cut)), std::nullopt) << cut;
    EXPECT_EQ(RenameJournal::decode("something else\n"), std::nullopt);
}

// A process killed between a rename and its playlists: the next job finds its journal and points the playlists at
// the new name. A living process's journal is left alone.
TEST(RenameJournal, ALaterJobFinishesTheStepOfAProcessThatDied) {
    QTemporaryDir dir;
    const QString journals = dir.filePath("settings/pending-renames");
    const QString old = dir.filePath("games/.multidisc/track.chd"), renamed = dir.filePath("games/.multidisc/Game.chd");
    writeAll(old, "chd");
    writeAll(dir.filePath("games/Game.m3u"), ".multidisc/track.chd\n");
    // The last member lists the folders whose playlists may name the CHD. Here the playlist is in
    // the second one, a level above the CHD, and reaches it by a relative path.
    const RenameJournal::Step step{old, renamed, {dir.filePath("games/.multidisc"), dir.filePath("games")}};

    const pid_t child = fork();
    if (child == 0) {
        RenameJournal journal(journals);
        // The step is recorded before the rename. Once the file has its new name, the journal is
        // what still tells a later job which old name to look for in the playlists.
        journal.begin(step);
        ::rename(QFile::encodeName(old).constData(), QFile::encodeName(renamed).constData());
        // _exit runs no destructors, just as a kill would not, so the journal object gets no
        // chance to clean up.
        _exit(0); // killed before the playlists, its journal file left behind
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // The child has to be gone before mend() is called, or its journal would count as that of a
    // living process.
    waitpid(child, &status, 0);
    ASSERT_EQ(QDir(journals).entryList(QDir::Files).size(), 1);

    // A journal held by a living job is not touched.
    RenameJournal living(dir.filePath("settings/pending-renames"));
    // An empty return means that the step was recorded. The object stays in scope to the end of
    // the test, so its journal is held throughout.
    ASSERT_EQ(living.begin({dir.filePath("x.chd"), dir.filePath("y.chd"), {dir.filePath("games")}}), QString());
    RenameJournal later(journals);
    // mend() returns the lines for the job's log: the old name with its full path, the new one as
    // a file name only, then each playlist it changed.
    EXPECT_EQ(later.mend(), QStringList({"Finishing an interrupted rename: " + old + " \u2192 Game.chd",
                                         "Updated playlist: " + dir.filePath("games/Game.m3u")}));
    EXPECT_EQ(readAll(dir.filePath("games/Game.m3u")), ".multidisc/Game.chd\n");
    EXPECT_EQ(QDir(journals).entryList(QDir::Files).size(), 1) << "the living job's";
    // The finished step's journal is gone and the other one is held, so a second run has nothing
    // to do or to report.
    EXPECT_TRUE(later.mend().isEmpty());
}

} // namespace
