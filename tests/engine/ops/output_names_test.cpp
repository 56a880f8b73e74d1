// Names of the files operations write: any legal name works (temporaries are short), a sheet and its tracks get
// names the sheet can express, and records name files that exist even when the CHD's name is not UTF-8.
#include "../support/disc_fixture.h"
#include "../support/log_recorder.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"
#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "sheets/sheet_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::TempDir;

nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

bool exists(const std::string& utf8) {
    return std::filesystem::exists(SheetText::pathFromUtf8(utf8));
}

// The longest legal name: "<251 bytes>.chd". Creating and extracting it works.
TEST(OutputNames, TheLongestLegalNameWorks) {
    TempDir dir("longest");
    const std::string stem(251, 'n');
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    std::filesystem::rename(disc.sheet, dir / (stem + ".cue"));
    const auto created = parse(EngineApi::compress((dir / (stem + ".cue")).c_str(), "", "cdzl", 0, 0, 0));
    ASSERT_TRUE(created["success"]) << created.dump();
    EXPECT_EQ(created["output_path"], (dir / (stem + ".chd")).string());
    TempDir out("longest-out");
    const auto extracted = parse(EngineApi::extract((dir / (stem + ".chd")).c_str(), out.path().c_str(), 0, 0));
    ASSERT_TRUE(extracted["success"]) << extracted.dump();
    EXPECT_EQ(out.list(), (std::vector<std::string>{stem + ".bin", stem + ".cue"}));
}

struct Case {
    const char* name;
    std::string stem;
    std::string written; // what the files written are named after
    std::string logged;
};

// The files a sheet names.
std::vector<std::filesystem::path> namedIn(const std::filesystem::path& sheet) {
    std::vector<std::filesystem::path> files;
    if (sheet.extension() == ".gdi") {
        const GdiSheet gdi = GdiSheet::load(sheet);
        for (const auto& track : gdi.tracks())
            files.push_back(track.path);
    } else {
        const CueSheet cue = CueSheet::load(sheet);
        for (const auto& file : cue.files())
            files.push_back(file.path);
    }
    return files;
}

TEST(OutputNames, RecordsAndSheetsNameTheFilesWritten) {
    TempDir dir("names");
    const auto cd = fixture::DiscFixture::dataAndAudio(dir.path(), "cd");
    const auto gdrom = fixture::DiscFixture::gdrom(dir.path());
    for (const auto& sheet : {cd.sheet, gdrom.sheet})
        ASSERT_TRUE(parse(EngineApi::compress(sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    const Case cases[] = {
        {"double_quotes", "\"hi\"", "'hi'", "A sheet cannot name files with double quotes or line breaks"},
        {"line_break", "two\nlines\r", "two_lines_", "A sheet cannot name files with double quotes or line breaks"},
        {"not_utf8", "caf\xe9 \xff", "caf_ _", "The name is not valid UTF-8"},
    };
    // Each name on a CD in one BIN and in one per track; a GD-ROM (whose sheet quotes differently) once.
    struct Source {
        std::filesystem::path chd;
        bool split;
        const Case& name;
    };
    std::vector<Source> sources;
    for (const Case& c : cases) {
        sources.push_back({dir / "cd.chd", false, c});
        sources.push_back({dir / "cd.chd", true, c});
    }
    sources.push_back({dir / "disc.chd", false, cases[0]});
    fixture::LogRecorder logs;
    for (const auto& [source, split, c] : sources) {
        SCOPED_TRACE(std::string(c.name) + " from " + source.filename().string() + (split ? ", split" : ""));
        TempDir out("names-out");
        const auto chd = out / SheetText::pathFromUtf8(c.stem + ".chd");
        std::filesystem::copy_file(source, chd);
        logs.clear();
        const auto record = parse(EngineApi::extract(chd.c_str(), out.path().c_str(), split, 0));
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_TRUE(exists(record["output_path"])) << record["output_path"];
        for (const std::string file : record["files"]) {
            EXPECT_TRUE(exists(file)) << file;
            EXPECT_NE(file.find(c.written), std::string::npos) << file;
        }
        // The sheet reads back, and every file it names is there.
        for (const auto& file : namedIn(SheetText::pathFromUtf8(record["output_path"])))
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_TRUE(logs.contains(c.logged));
    }
}

} // namespace
} // namespace tessaly
