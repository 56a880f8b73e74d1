// How operations publish what they wrote: temporaries that no planted link can redirect, renames that never
// replace an entry, and sets that a later extract can complete when an interrupted one left part of them.
#include "../support/disc_fixture.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"
#include "ops/output_files.h"
#include "util/error.h"
#include "util/null_job_control.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <unistd.h>

namespace tessaly {
namespace {

using fixture::readText;
using fixture::TempDir;
using fixture::writeText;

nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

// Create once named its temporary ".NAME.tessaly-PID-N.tmp"; links planted under such names must lead nowhere.
TEST(PublishedFiles, CreateNeverWritesThroughAPlantedLink) {
    TempDir dir("planted");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    TempDir out("planted-out");
    writeText(dir / "victim", "precious");
    for (int n = 0; n < 64; ++n) { // each test runs in a process of its own, so its counter started at 0
        const auto name = ".game.chd.tessaly-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        std::filesystem::create_symlink(dir / "victim", out / name);
    }
    const auto record = parse(EngineApi::compress(disc.sheet.c_str(), out.path().c_str(), "cdzl", 0, 0, 0));
    EXPECT_TRUE(record["success"]) << record.dump();
    EXPECT_EQ(readText(dir / "victim"), "precious");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out / "game.chd")));
}

// The hidden temporary of the one output, as listed in the folder.
std::filesystem::path temporaryIn(const TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind(".tessaly-", 0) == 0)
            return entry.path();
    ADD_FAILURE() << "no temporary";
    return dir / ".none";
}

struct Interference {
    const char* name;
    std::function<void(const TempDir& dir, const std::filesystem::path& victim)> apply;
    const char* error;
    bool onNamedOnly; // acts on the temporary's name
};

// Someone able to write in the folder changes it between the start and the end of writing: nothing of theirs is
// replaced or written through, and no link is published as the result.
TEST(PublishedFiles, InterferenceWhileWritingFailsTheOutput) {
    TempDir dir("interference");
    writeText(dir / "victim", "precious");
    const Interference cases[] = {
        {"file_at_target", [](const TempDir& d, const auto&) { writeText(d / "out.bin", "theirs"); },
         "\" appeared while writing; nothing was kept", false},
        {"link_at_target",
         [](const TempDir& d, const auto& victim) { std::filesystem::create_symlink(victim, d / "out.bin"); },
         "\" appeared while writing; nothing was kept", false},
        {"link_instead_of_temporary",
         [](const TempDir& d, const auto& victim) {
             const auto temporary = temporaryIn(d);
             std::filesystem::remove(temporary);
             std::filesystem::create_symlink(victim, temporary);
         },
         "\" was replaced while it was written; nothing was kept", true},
    };
    for (const auto kind : {OutputFiles::Temporaries::Unnamed, OutputFiles::Temporaries::Named})
        for (const Interference& c : cases) {
            if (c.onNamedOnly && kind == OutputFiles::Temporaries::Unnamed)
                continue;
            SCOPED_TRACE(std::string(c.name) + (kind == OutputFiles::Temporaries::Named ? " (named)" : ""));
            TempDir out("interference-out");
            try {
                NullJobControl job;
                OutputFiles files(out.path(), job, kind);
                const size_t file = files.add("out.bin");
                c.apply(out, dir / "victim");
                files.write(file, std::string_view("ours"));
                files.commit();
                ADD_FAILURE() << "published";
            } catch (const Error& error) {
                EXPECT_NE(error.message().find(c.error), std::string::npos) << error.message();
            }
            EXPECT_EQ(readText(dir / "victim"), "precious");
            for (const auto& name : out.list())
                EXPECT_NE(readText(out / name), "ours") << name;
        }
}

struct Leftovers {
    const char* name;
    std::function<void(const TempDir& done, const TempDir& out)> leave; // what an earlier run left in `out`
    bool completes;
};

void copy(const TempDir& from, const TempDir& to, const std::string& name) {
    std::filesystem::copy_file(from / name, to / name);
}

// A run killed while it renamed its files leaves tracks under their final names, but no sheet; a later extract
// accepts tracks that hold exactly what it writes and completes the set. Anything else is never replaced.
TEST(PublishedFiles, ExtractCompletesWhatAnInterruptedRunLeft) {
    TempDir dir("leftovers");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    ASSERT_TRUE(parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    const auto chd = dir / "game.chd";
    TempDir done("leftovers-done");
    ASSERT_TRUE(parse(EngineApi::extract(chd.c_str(), done.path().c_str(), 1, 0))["success"]);
    const std::vector<std::string> set = {"game (Track 1).bin", "game (Track 2).bin", "game.cue"};
    ASSERT_EQ(done.list(), set);

    const Leftovers cases[] = {
        {"first_track", [](const auto& d, const auto& o) { copy(d, o, "game (Track 1).bin"); }, true},
        {"tracks_without_sheet",
         [](const auto& d, const auto& o) {
             copy(d, o, "game (Track 1).bin");
             copy(d, o, "game (Track 2).bin");
         },
         true},
        // The sheet comes last: with it there, the set is finished, and a second extract is refused.
        {"whole_set",
         [&](const auto& d, const auto& o) {
             for (const auto& name : set)
                 copy(d, o, name);
         },
         false},
        {"changed_track",
         [](const auto& d, const auto& o) {
             copy(d, o, "game (Track 1).bin");
             auto bytes = fixture::readFile(d / "game (Track 2).bin");
             bytes[bytes.size() / 2] ^= 1;
             fixture::writeFile(o / "game (Track 2).bin", bytes);
         },
         false},
        {"link_to_the_same_bytes",
         [](const auto& d, const auto& o) {
             std::filesystem::create_symlink(d / "game (Track 1).bin", o / "game (Track 1).bin");
         },
         false},
    };
    for (const Leftovers& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out("leftovers-out");
        c.leave(done, out);
        std::map<std::string, std::string> before;
        for (const auto& name : out.list())
            before[name] = readText(out / name);
        const auto record = parse(EngineApi::extract(chd.c_str(), out.path().c_str(), 1, 0));
        EXPECT_EQ(record["success"], c.completes) << record.dump();
        if (c.completes) {
            EXPECT_EQ(out.list(), set);
            for (const auto& name : set)
                EXPECT_EQ(readText(out / name), readText(done / name)) << name;
        } else {
            EXPECT_NE(record.value("error", "").find("already exists; nothing was written"), std::string::npos);
            std::map<std::string, std::string> after;
            for (const auto& name : out.list())
                after[name] = readText(out / name);
            EXPECT_EQ(after, before);
        }
    }
}

} // namespace
} // namespace tessaly
