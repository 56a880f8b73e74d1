// `tessaly mount`: its options parsed into typed fields, and the arguments tessaly-mount is run with, taken from
// them or else from the settings.
#include "../../qt_printers.h"
#include "cli/command_line.h"
#include "cli/mount_command.h"
#include "services/settings/settings_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the parser and hands back the filled command, for tests whose arguments must be accepted.
// The expectation is non-fatal, so after an error the command still comes back as far as it was
// filled, and the test goes on with it.
MountCommand parsed(const QStringList& arguments) {
    MountCommand command;
    const QString error = MountCommand::parse(arguments, command);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return command;
}

TEST(MountCommand, ParsesOptionsPathsAndTheMountPointLast) {
    MountCommand plain;
    plain.paths = {"a.chd"};
    plain.mountpoint = "mnt";
    EXPECT_EQ(parsed({"a.chd", "mnt"}), plain);

    MountCommand all;
    all.paths = {"games", "-odd.chd"};
    all.mountpoint = "mnt";
    all.settingsFile = "s.toml";
    all.cueStyle = CueStyle::redumpCatalog;
    all.splitBin = false;
    all.cacheMb = 256;
    all.background = true;
    // Options may stand before, between or after the paths. "--" ends them, so "-odd.chd" counts
    // as a path despite its dash, and the last word left over becomes the mount point.
    EXPECT_EQ(parsed({"--settings", "s.toml", "--cue-style=redump_catalog", "--no-split-bin", "--cache-mb", "256",
                      "games", "--background", "--", "-odd.chd", "mnt"}),
              all);
    // Read through value() because the field can also be unset, which is how "not given" stays
    // apart from --no-split-bin.
    EXPECT_TRUE(parsed({"--split-bin", "a", "b"}).splitBin.value());
    EXPECT_TRUE(parsed({"a", "--help"}).help);
}

// The command line hands everything but the word to the mount's own parsing, options before it included.
TEST(MountCommand, IsWhatTheCommandLineHandsOn) {
    const CommandLine::Parsed line = CommandLine::parse({"--settings", "s.toml", "mount", "--background", "a", "m"});
    EXPECT_EQ(line.action, CommandLine::Action::mount);
    EXPECT_EQ(line.mountOptions, QStringList({"--settings", "s.toml", "--background", "a", "m"}));
    EXPECT_TRUE(CommandLine::usage().contains("mount PATH... MOUNTPOINT"));
}

TEST(MountCommand, NamesWhatIsWrong) {
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{"mnt"}, "mount needs at least one PATH and the MOUNTPOINT after it"},
        {{"--cue-style", "cdrwin", "a", "b"}, "--cue-style needs one of: chdman, redump, redump_catalog, clonecd"},
        {{"--cache-mb", "-5", "a", "b"}, "--cache-mb needs a number of megabytes from 0 to 1048576"},
        {{"--cache-mb"}, "--cache-mb needs a number of megabytes from 0 to 1048576"},
        {{"--background=yes", "a", "b"}, "option --background takes no value"},
        {{"--output-dir", "x", "a", "b"}, "unknown option '--output-dir' for mount"},
    };
    // A fresh command for each case keeps fields filled by one failed parse out of the next.
    for (const auto& c : cases) {
        MountCommand command;
        EXPECT_EQ(MountCommand::parse(c.arguments, command), QString::fromUtf8(c.error)) << c.arguments.join(' ');
    }
}

TEST(MountCommand, TakesWhatTheCommandLeavesOpenFromTheSettings) {
    QTemporaryDir dir;
    SettingsStore& store = SettingsStore::instance();
    // The store is one shared instance, so it is loaded from an empty temporary folder to start
    // from the defaults.
    store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    MountCommand command = parsed({"a.chd", "/mnt/x"});
    // The files to serve come from this list and not from the command's own paths, which is why
    // "/in/a.chd" appears in the arguments where the command says "a.chd".
    const QStringList chds = {"/in/a.chd"};
    // Defaults: the chdman sheet, a BIN per track (as extract), 64 MB of cache.
    EXPECT_EQ(command.mountArguments(chds, false, store),
              QStringList({"--cue-style", "chdman", "--cache-mb", "64", "--split-bin", "--", "/in/a.chd", "/mnt/x"}));

    store.set("extract.cue_style", "clonecd");
    store.set("extract.split_bin", false);
    store.set("mount.cache_mb", "8");
    // One path that gave two CHDs: the true passed here is what adds --subfolders. A split_bin of
    // false leaves --split-bin out and passes no negative form.
    EXPECT_EQ(command.mountArguments({"/in/a.chd", "/in/b.chd"}, true, store),
              QStringList({"--cue-style", "clonecd", "--cache-mb", "8", "--subfolders", "--", "/in/a.chd", "/in/b.chd",
                           "/mnt/x"}));
    store.set("mount.cache_mb", "lots"); // not a size: the default
    // Here --subfolders comes from the two paths on the command line, although one CHD and false
    // are passed. A cache of 0 is a given value and must not fall back to the setting.
    command = parsed({"--cue-style", "redump", "--split-bin", "--cache-mb", "0", "--background", "a", "b", "/mnt/x"});
    EXPECT_EQ(command.mountArguments(chds, false, store),
              QStringList({"--cue-style", "redump", "--cache-mb", "0", "--split-bin", "--subfolders", "--background",
                           "--", "/in/a.chd", "/mnt/x"}));
    // Index 3 is the value after --cache-mb. The setting still reads "lots", so the default of 64
    // shows.
    EXPECT_EQ(parsed({"a", "m"}).mountArguments(chds, false, store)[3], "64");
}

} // namespace
