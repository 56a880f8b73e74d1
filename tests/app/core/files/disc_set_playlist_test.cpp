/*
 * Checks how CHD paths become one M3U playlist for each multi-disc title, first as a plan held in
 * memory and then as files on disk. The plan cases sit in a table whose results are flattened to
 * strings, so a failure prints readable text. The write test starts with one of its two playlists
 * already present, which shows that a refused set does not stop the other from being written.
 */
#include "../../test_files.h"
#include "services/files/disc_set_playlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct PlanCase {
    const char* name;
    QStringList paths;
    QStringList playlists; // "path: entry, entry"
};

QStringList describe(const QList<DiscSetPlaylist::Playlist>& playlists) {
    QStringList out;
    for (const auto& playlist : playlists)
        out.append(playlist.path + ": " + playlist.entries.join(", "));
    return out;
}

TEST(DiscSetPlaylist, GroupsTheDiscsOfOneTitle) {
    // An empty third member means that no playlist is planned. In the Quest case only the disc tag
    // is cut out and the later tag stays, which gives Quest (Rev 1).m3u, while the entries keep
    // the spelling of the real file names.
    const QList<PlanCase> cases = {
        {"two discs, given in any order",
         {"/g/Game (USA) (Disc 2).chd", "/g/Other.chd", "/g/Game (USA) (Disc 1).chd"},
         {"/g/Game (USA).m3u: Game (USA) (Disc 1).chd, Game (USA) (Disc 2).chd"}},
        {"tags after the disc number and other spellings",
         {"/g/Quest (Disc 1 of 3) (Rev 1).chd", "/g/Quest (DISC 3 of 3) (Rev 1).chd",
          "/g/Quest (disc 2 of 3) (Rev 1).chd"},
         {"/g/Quest (Rev 1).m3u: Quest (Disc 1 of 3) (Rev 1).chd, Quest (disc 2 of 3) (Rev 1).chd, "
          "Quest (DISC 3 of 3) (Rev 1).chd"}},
        {"one disc alone is no set", {"/g/Solo (Disc 1).chd", "/g/Solo (Disc 1) (Alt).chd"}, {}},
        {"different folders are different sets", {"/a/Pair (Disc 1).chd", "/b/Pair (Disc 2).chd"}, {}},
        {"the same disc twice is ambiguous",
         {"/g/Twin (Disc 1).chd", "/g/Twin (Disc 1).chd", "/g/Twin (Disc 2).chd"},
         {}},
        {"two titles",
         {"/g/A (Disc 1).chd", "/g/B (Disc 2).chd", "/g/A (Disc 2).chd", "/g/B (Disc 1).chd"},
         {"/g/A.m3u: A (Disc 1).chd, A (Disc 2).chd", "/g/B.m3u: B (Disc 1).chd, B (Disc 2).chd"}},
    };
    for (const PlanCase& c : cases)
        EXPECT_EQ(describe(DiscSetPlaylist::plan(c.paths)), c.playlists) << c.name;
}

TEST(DiscSetPlaylist, WritesBesideTheDiscsAndNeverOverwrites) {
    QTemporaryDir dir;
    const QString one = dir.filePath("Game (Disc 1).chd"), two = dir.filePath("Game (Disc 2).chd");
    const QString three = dir.filePath("Kept (Disc 1).chd"), four = dir.filePath("Kept (Disc 2).chd");
    QFile existing(dir.filePath("Kept.m3u"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine\n");
    existing.close();

    // Disc 2 of Game is passed first, yet its playlist must list Disc 1 first. The outcomes come
    // one per title: Game at 0, Kept at 1.
    const auto outcomes = DiscSetPlaylist::write({two, one, three, four});
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].kind, DiscSetPlaylist::Outcome::Kind::written);
    EXPECT_EQ(outcomes[0].path, dir.filePath("Game.m3u"));
    EXPECT_EQ(outcomes[1].kind, DiscSetPlaylist::Outcome::Kind::failed);
    EXPECT_EQ(outcomes[1].error, "already exists; it was left as it is");
    EXPECT_EQ(readAll(dir.filePath("Game.m3u")), QByteArray("Game (Disc 1).chd\nGame (Disc 2).chd\n"));
    EXPECT_EQ(readAll(dir.filePath("Kept.m3u")), QByteArray("mine\n"));
    // Hidden files are listed too, so a leftover temporary file would fail here. The .chd files
    // were never created: write() works from the paths alone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Game.m3u", "Kept.m3u"}));
}

} // namespace
