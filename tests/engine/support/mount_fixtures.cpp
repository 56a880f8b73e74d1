/*
 * Builds the sample CHDs on first use and hands out their paths. chd asks folder for the cache
 * directory, which a local static settles once per process; without its marker file, make writes
 * the sources and compresses them through the engine.
 */
#include "mount_fixtures.h"

#include "clonecd_files.h"
#include "disc_fixture.h"
#include "ops/engine_api.h"
#include "test_files.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tessaly::fixture {

namespace {

void compress(const std::filesystem::path& input, const std::filesystem::path& output) {
    const auto record = nlohmann::json::parse(EngineApi::compress(input.c_str(), output.c_str(), "", 0, 0, 0));
    // A record without a success field counts as a failure. The exception leaves the static in
    // folder unset, so the next call tries again.
    if (!record.value("success", false))
        throw std::runtime_error("cannot make " + output.string() + ": " + record.dump());
}

void make(const std::filesystem::path& dir) {
    const std::filesystem::path src = dir / "src";
    std::filesystem::create_directories(src);
    CloneCdFiles::write(src, "cd");
    compress(src / "cd.ccd", dir / "cd.chd");
    compress(DiscFixture::mixedMode(src).sheet, dir / "mixed.chd");
    compress(DiscFixture::gdrom(src).sheet, dir / "gdrom.chd");
    compress(DiscFixture::iso(src), dir / "dvd.chd");
    compress(DiscFixture::hardDisk(src), dir / "disk.chd");
    std::filesystem::remove_all(src);
}

const std::filesystem::path& folder() {
    // Bump the number when the fixtures change.
    static const std::filesystem::path made = [] {
        const std::filesystem::path cache = std::filesystem::path(TESSALY_TEST_TMP) / "mount-fixtures-1";
        if (!std::filesystem::exists(cache / "complete")) {
            // Built under another name, marked complete last and then renamed, so other processes
            // do not see a half-made cache. If one of them was first, the rename fails on its
            // non-empty directory and that cache is used.
            TempDir build("mount-fixtures");
            make(build.path());
            writeText(build / "complete", "");
            std::error_code raced; // another test process may have finished first
            std::filesystem::create_directories(cache.parent_path());
            std::filesystem::rename(build.path(), cache, raced);
        }
        return cache;
    }();
    return made;
}

} // namespace

std::filesystem::path MountFixtures::chd(const std::string& name) {
    return folder() / (name + ".chd");
}

} // namespace tessaly::fixture
