// tessaly-mount's command line: typed choices, the CHDs and the mount point last; usage errors say what is wrong.
#include "mount/mount_arguments.h"
#include "util/error.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// Feeds argument lists to MountArguments::parse and compares the fields it fills, or the message
// of the Error it throws. Each list goes through the helper below, which puts the program name in
// front, since the parser takes argc and argv as main gets them. The list is taken by value, so
// that insertion leaves the caller's table of cases as it was.
MountArguments parse(std::vector<const char*> argv) {
    argv.insert(argv.begin(), "tessaly-mount");
    return MountArguments::parse(int(argv.size()), argv.data());
}

TEST(MountArguments, TakesChoicesThenTheChdsAndTheMountPoint) {
    const MountArguments plain = parse({"a.chd", "mnt"});
    EXPECT_EQ(plain.chds, std::vector<std::filesystem::path>{"a.chd"});
    EXPECT_EQ(plain.mountpoint, "mnt");
    EXPECT_FALSE(plain.choices.splitBin);
    EXPECT_EQ(plain.choices.style, CueStyle::Chdman);
    EXPECT_EQ(plain.choices.cacheBytes, 64u << 20);
    EXPECT_FALSE(plain.background);

    // The value of --cue-style and --cache-mb is the argument after it. "--" ends the choices, so
    // "-b.chd" counts as a path in spite of its dash; of the three paths then left, the last is
    // the mount point.
    const MountArguments all = parse({"--cue-style", "redump_catalog", "--split-bin", "--cache-mb", "8", "--subfolders",
                                      "--background", "a.chd", "--", "-b.chd", "mnt"});
    EXPECT_EQ(all.chds, (std::vector<std::filesystem::path>{"a.chd", "-b.chd"}));
    EXPECT_EQ(all.mountpoint, "mnt");
    EXPECT_TRUE(all.choices.splitBin);
    EXPECT_TRUE(all.choices.subfolders);
    EXPECT_TRUE(all.background);
    EXPECT_EQ(all.choices.style, CueStyle::RedumpCatalog);
    // Megabytes become bytes by a shift of 20: 8 gives 8,388,608.
    EXPECT_EQ(all.choices.cacheBytes, 8u << 20);
    EXPECT_EQ(parse({"--cue-style", "clonecd", "a", "b"}).choices.style, CueStyle::CloneCd);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
}

TEST(MountArguments, SaysWhatIsWrong) {
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{}, "no CHD and no mount point given"},
        {{"a.chd"}, "no mount point given after the CHDs"},
        {{"--cue-style", "mame", "a", "b"}, "unknown cue style \"mame\""},
        {{"--cache-mb", "lots", "a", "b"}, "--cache-mb takes a number of megabytes"},
        {{"--cache-mb", "-1", "a", "b"}, "--cache-mb takes a number of megabytes"},
        {{"--cache-mb"}, "option --cache-mb needs a value"},
        {{"--force", "a", "b"}, "unknown option --force"},
    };
    for (const auto& [argv, message] : cases) {
        try {
            parse(argv);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const Error& error) {
            // The expected text may stand anywhere in the message, so words around it can change.
            EXPECT_NE(error.message().find(message), std::string::npos) << error.message();
        }
    }
}

} // namespace
} // namespace tessaly
