// How a mount lays out its CHDs: one CHD's files at the root, a folder per CHD for several, named like their
// files (a second of the same name numbered), each file dated like its CHD; a CHD that cannot be mounted is
// named in the log and left out.
#include "../support/disc_fixture.h"
#include "../support/mount_fixtures.h"
#include "../support/test_files.h"
#include "mount/chd_mount.h"
#include "mount/mount_log.h"
#include "util/error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessaly {
namespace {

using fixture::MountFixtures;
using fixture::TempDir;

// Builds mounts from lists of CHD paths and checks the tree, the summary and the log lines that
// result, without reading the files' contents. Constructing a ChdMount does the work: it lays out
// the CHDs it can use, logs a line for one it cannot, and throws Error when none can be used. The
// log is built before the mount that takes it, and its callback appends to a vector that both
// tests of refusals inspect afterwards.
std::vector<std::string> namesAt(const MountTree& tree, uint64_t folder) {
    std::vector<std::string> names;
    for (const auto& [name, number] : tree.node(folder)->children)
        names.push_back(name);
    return names;
}

TEST(MountLayout, GivesEachOfSeveralChdsAFolderNamedLikeItsFiles) {
    TempDir dir("mount-layout");
    std::filesystem::create_directory(dir / "other");
    // A copy in another folder gives two paths with one file name. The one given first keeps the
    // plain "dvd" and this one becomes "dvd (2)".
    std::filesystem::copy_file(MountFixtures::chd("dvd"), dir / "other" / "dvd.chd");
    fixture::writeText(dir / "broken.chd", "not a CHD");
    std::vector<std::string> lines;
    MountLog log([&lines](int, const std::string& line) { lines.push_back(line); });
    ChdMount mount(
        {MountFixtures::chd("gdrom"), MountFixtures::chd("dvd"), dir / "other" / "dvd.chd", dir / "broken.chd"}, {},
        log);
    const MountTree& tree = mount.tree();
    // Folders are listed by name, not as given: gdrom was given first and comes last. The broken
    // CHD gets no folder at all.
    EXPECT_EQ(namesAt(tree, MountTree::root), (std::vector<std::string>{"dvd", "dvd (2)", "gdrom"}));
    EXPECT_EQ(namesAt(tree, tree.lookup(MountTree::root, "dvd (2)")), std::vector<std::string>{"dvd.iso"});
    EXPECT_EQ(namesAt(tree, tree.lookup(MountTree::root, "gdrom")),
              (std::vector<std::string>{"gdrom.gdi", "gdrom01.bin", "gdrom02.raw", "gdrom03.bin"}));
    // The summary keeps the order of the paths given, and only the folder tells the two dvd.chd
    // lines apart.
    EXPECT_EQ(mount.summary(),
              (std::vector<std::string>{"gdrom.chd: GD-ROM, 4 files in \"gdrom\"", "dvd.chd: DVD, 1 file in \"dvd\"",
                                        "dvd.chd: DVD, 1 file in \"dvd (2)\""}));
    // This must stop the test on failure, because the next line indexes the first entry.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("broken.chd: ", 0), 0u) << lines[0];

    // Every file carries its CHD's time.
    struct stat status {};
    ASSERT_EQ(::stat(MountFixtures::chd("gdrom").c_str(), &status), 0);
    // A lookup goes down one level: the number found for the folder is the parent for the file's
    // lookup.
    const MountTree::Node* gdi = tree.node(tree.lookup(tree.lookup(MountTree::root, "gdrom"), "gdrom.gdi"));
    EXPECT_EQ(gdi->mtime.tv_sec, status.st_mtim.tv_sec);
    // Nanoseconds are compared too, so a time cut to whole seconds would show.
    EXPECT_EQ(gdi->mtime.tv_nsec, status.st_mtim.tv_nsec);
    EXPECT_EQ(gdi->path, "gdrom/gdrom.gdi");
}

TEST(MountLayout, PutsOneChdsFilesAtTheRootUnlessAskedForAFolder) {
    MountLog log([](int, const std::string&) {});
    const ChdMount plain({MountFixtures::chd("disk")}, {}, log);
    EXPECT_EQ(namesAt(plain.tree(), MountTree::root), std::vector<std::string>{"disk.img"});
    EXPECT_EQ(plain.summary(), std::vector<std::string>{"disk.chd: Hard disk, 1 file"});
    MountChoices choices;
    choices.subfolders = true;
    const ChdMount folders({MountFixtures::chd("disk")}, choices, log);
    EXPECT_EQ(namesAt(folders.tree(), MountTree::root), std::vector<std::string>{"disk"});
}

TEST(MountLayout, RefusesWhatItCannotMountByName) {
    TempDir dir("mount-refusals");
    fixture::writeText(dir / "notes.chd", "not a CHD");
    std::vector<std::string> lines;
    MountLog log([&lines](int, const std::string& line) { lines.push_back(line); });
    // Both paths are logged before the throw, so the first refusal does not hide the second.
    EXPECT_THROW(ChdMount({dir / "notes.chd", dir / "missing.chd"}, {}, log), Error);
    EXPECT_EQ(lines, (std::vector<std::string>{"notes.chd: Not a CHD file", "missing.chd: File not found"}));

    // A child CHD holds only what differs from its parent.
    if (!fixture::haveChdman())
        GTEST_SKIP() << "chdman is not installed: no child CHD to try";
    // The mount below gets the child alone; its parent, named to chdman by -op, is not in the
    // list.
    const auto single = fixture::DiscFixture::mode2SingleBin(dir.path());
    ASSERT_EQ(fixture::run("chdman createcd -i " + fixture::quoted(single.sheet) + " -o " +
                           fixture::quoted(dir / "child.chd") + " -op " + fixture::quoted(MountFixtures::chd("mixed"))),
              0);
    // Drops the two refusals logged above, which would upset the count below.
    lines.clear();
    EXPECT_THROW(ChdMount({dir / "child.chd"}, {}, log), Error);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("child.chd: Needs its parent CHD (SHA-1 ", 0), 0u) << lines[0];
}

} // namespace
} // namespace tessaly
