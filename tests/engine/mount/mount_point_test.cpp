// What is checked before mounting: an empty folder to mount on, and FUSE's device.
#include "../support/test_files.h"
#include "mount/mount_point.h"
#include "util/error.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using fixture::TempDir;

// Runs the checks made before mounting on temporary paths and turns each outcome into a string to
// compare. The helper gives the message of the Error a check throws, or an empty string when it
// passes; an exception of another type goes through it and fails the test.
std::string refusal(const std::function<void()>& check) {
    try {
        check();
    } catch (const Error& error) {
        return error.message();
    }
    return "";
}

TEST(MountPoint, MustBeAnEmptyFolder) {
    TempDir dir("mount-point");
    std::filesystem::create_directory(dir / "empty");
    std::filesystem::create_directory(dir / "full");
    // A dot file counts as content, so a folder that looks empty in a plain listing is refused.
    fixture::writeText(dir / "full" / ".hidden", "x");
    fixture::writeText(dir / "file", "x");
    EXPECT_EQ(refusal([&] { MountPoint::requireEmptyFolder(dir / "empty"); }), "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"full", "\" is not empty; mount on an empty folder"},
        {"file", "\" is not a folder"},
        {"missing", "\" does not exist; make an empty folder there first"},
    };
    for (const auto& [name, reason] : cases)
        EXPECT_EQ(refusal([&] { MountPoint::requireEmptyFolder(dir / name); }),
                  "The mount point \"" + (dir / name).string() + reason);
}

TEST(MountPoint, NeedsFusesDevice) {
    TempDir dir("fuse-device");
    const std::string missing = refusal([&] { MountPoint::requireFuseDevice(dir / "fuse"); });
    // Position 0 means the message must begin with the path.
    EXPECT_EQ(missing.find((dir / "fuse").string() + " is missing, so this system cannot mount FUSE file systems"), 0u)
        << missing;
}

} // namespace
} // namespace tessaly
