// Reports and job logs: where they go, how they are named, that nothing is ever replaced, and what they hold.
#include "services/engine/engine_log_filter.h"
#include "services/files/hash_report.h"
#include "services/files/hash_report_card.h"
#include "services/files/hash_report_writer.h"
#include "services/files/job_log.h"
#include "services/files/output_folder.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Lists hidden files too, so leftovers under a dot name count, and sorts by name so the result can
// be compared with a fixed list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(OutputFolder, FollowsTheFolderRules) {
    const OutputFolder::Places places{"/home/u/.config/tessaly/tessaly.toml", "/home/u/Desktop", "/home/u"};
    // The words desktop and logs pick known places, and capitals or blanks around the word do not
    // matter for desktop. The logs folder lies beside the settings file. An empty setting means
    // the disc's own folder, and a relative path starts there, so reports/hash becomes
    // /discs/psx/reports/hash.
    const std::pair<QString, QString> cases[] = {
        {"desktop", "/home/u/Desktop"},
        {" Desktop ", "/home/u/Desktop"},
        {"logs", "/home/u/.config/tessaly/logs"},
        {"", "/discs/psx"},
        {"/srv/reports/../out/", "/srv/out"},
        {"~/Reports", "/home/u/Reports"},
        {"reports/hash", "/discs/psx/reports/hash"},
    };
    for (const auto& [setting, folder] : cases)
        EXPECT_EQ(OutputFolder::place(setting, places).resolve("/discs/psx/Game.chd"), folder) << setting;
    // Without a settings file there is nothing for the logs folder to lie beside, so the disc's
    // own folder is used instead.
    EXPECT_EQ(OutputFolder::place("logs", {{}, "/d", "/h"}).resolve("/discs/psx/Game.chd"), "/discs/psx");

    // The engine's outputs follow the same rule; only a blank setting leaves the place to the engine.
    const std::pair<QString, QString> engineCases[] = {
        {"", ""}, {"   ", ""}, {" out ", "/discs/psx/out"}, {"/srv/out", "/srv/out"}, {"desktop", "/home/u/Desktop"},
    };
    for (const auto& [setting, folder] : engineCases)
        EXPECT_EQ(OutputFolder::place(setting, places).forEngine("/discs/psx/Game.cue"), folder) << setting;
}

TEST(OutputFolder, TheDesktopIsTheOneTheUserDirsFileNames) {
    QTemporaryDir config;
    const QString desktop = config.filePath("My Desk");
    writeAll(config.filePath("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The variable must name the temporary folder while current() runs, so that the desktop comes
    // from the file written above and not from the user's own settings. It holds for the whole
    // process, so it is set back before the checks.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const OutputFolder::Places places = OutputFolder::current("/cfg/tessaly.toml");
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(places.desktop, desktop);
    EXPECT_EQ(places.settingsFile, "/cfg/tessaly.toml");
}

// The lines are fixed and, even when a verdict is given, contain none of its text. A test can
// therefore compare the saved text report with these lines directly.
HashReport sampleReport(const QString& chdPath, std::optional<DatVerdict> verdict) {
    HashReport report;
    report.chdPath = chdPath;
    report.mediaType = "CD-ROM";
    report.tracks = {{1, "MODE1/2352", 4704, {{"sha1", "aa"}, {"crc32", "0a0b0c0d"}}},
                     {2, "AUDIO", 2352, {{"sha1", "bb"}, {"crc32", "01020304"}}}};
    report.lines = {"Processing: " + chdPath, "Hashing...", "Track 1 (MODE1/2352)  SHA1: aa",
                    "Track 2 (AUDIO)  SHA1: bb"};
    report.verdict = verdict;
    report.hashedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 31, 1));
    return report;
}

// One of two tracks matches. The difference is on track 2, where the database expects cc and
// sampleReport() has bb. The entry holds &, < and >, which must be escaped in the SVG card but
// stay as they are in JSON.
DatVerdict mismatch() {
    DatVerdict verdict;
    verdict.outcome = DatVerdict::Outcome::Mismatch;
    verdict.entry = "Tom & Jerry <Europe>";
    verdict.database = "Sony - PlayStation (2026-12-01)";
    verdict.datFile = "/dats/psx.dat";
    verdict.databases = 1;
    verdict.tracks = verdict.entryTracks = 2;
    verdict.matchedTracks = 1;
    verdict.sheet = DatVerdict::Sheet::Matches;
    verdict.differences = {{2, "SHA1 cc", "SHA1 bb"}};
    return verdict;
}

TEST(HashReportWriter, SavesTheThreeReportsNamedAfterTheChd) {
    QTemporaryDir dir;
    const HashReport report = sampleReport("/discs/Tom & Jerry.v2.chd", mismatch());
    EXPECT_TRUE(HashReportWriter::write(report, {true, true, true}, dir.path()).warnings.isEmpty());
    // Only the last suffix, .chd, is cut from the name, so the dot in .v2 does not shorten it.
    EXPECT_EQ(filesIn(dir.path()),
              QStringList({"Tom & Jerry.v2.hashes.json", "Tom & Jerry.v2.hashes.svg", "Tom & Jerry.v2.hashes.txt"}));
    EXPECT_EQ(readAll(dir.filePath("Tom & Jerry.v2.hashes.txt")), report.lines.join('\n').toUtf8() + '\n');

    const auto json = nlohmann::json::parse(readAll(dir.filePath("Tom & Jerry.v2.hashes.json")).toStdString());
    EXPECT_EQ(json["file"], "/discs/Tom & Jerry.v2.chd");
    EXPECT_EQ(json["media_type"], "CD-ROM");
    // This JSON type sorts its keys, so the order of the members in the file does not matter to
    // these comparisons.
    EXPECT_EQ(json["tracks"][1], nlohmann::json::parse(R"({"track": 2, "type": "AUDIO", "size": 2352,
        "sha1": "bb", "crc32": "01020304"})"));
    EXPECT_EQ(json["dat"], nlohmann::json::parse(R"J({"verdict": "mismatch", "databases_searched": 1,
        "entry": "Tom & Jerry <Europe>", "database": "Sony - PlayStation (2026-12-01)", "dat_file": "/dats/psx.dat",
        "tracks": 2, "entry_tracks": 2, "tracks_matched": 1, "cue": "matches",
        "differences": [{"track": 2, "expected": "SHA1 cc", "actual": "SHA1 bb"}]})J"));

    // Written again: new names, nothing replaced; only the kinds asked for.
    EXPECT_TRUE(HashReportWriter::write(report, {false, true, false}, dir.path()).warnings.isEmpty());
    // The number goes after the CHD's name and before .hashes. Three files from the first call and
    // one from this one make four.
    EXPECT_TRUE(filesIn(dir.path()).contains("Tom & Jerry.v2 (2).hashes.json"));
    EXPECT_EQ(filesIn(dir.path()).size(), 4);

    writeAll(dir.filePath("blocker"), "a file where the folder should be");
    // The parent of the folder is a plain file, so the folder cannot be created. Every kind asked
    // for gives its own warning, text first and card second, which is why the card's is at index
    // 1.
    const QStringList failed =
        HashReportWriter::write(report, {true, false, true}, dir.filePath("blocker/sub")).warnings;
    ASSERT_EQ(failed.size(), 2);
    EXPECT_TRUE(
        failed[1].startsWith("Warning: could not write " + dir.filePath("blocker/sub/Tom & Jerry.v2.hashes.svg")))
        << failed[1];
}

TEST(HashReportCard, IsWellFormedAndShowsTheVerdictWhateverTheNames) {
    DatVerdict noMatch;
    noMatch.databases = 3;
    // The pairs hold a verdict and the text the card must show for it. The first is looked for in
    // its escaped form, since the check reads the raw SVG bytes.
    const std::pair<std::optional<DatVerdict>, QString> cases[] = {
        {mismatch(), "Tom &amp; Jerry &lt;Europe&gt;"},
        {noMatch, "No entry of 3 disc databases holds this disc."},
        {std::nullopt, "No disc database was set."},
    };
    for (const auto& [verdict, shown] : cases) {
        // XML 1.0 does not allow the character \x01, not even escaped, and an unescaped <b> would
        // open an element. Either one would break the card if the path were copied in unchanged.
        const QByteArray svg = HashReportCard::svg(sampleReport("/discs/a\x01<b>.chd", verdict));
        QXmlStreamReader xml(svg);
        // atEnd() also becomes true at the first error, so the loop ends on broken markup as well;
        // hasError() then tells the two cases apart.
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << xml.errorString() << " at line " << xml.lineNumber();
        EXPECT_TRUE(svg.contains(shown.toUtf8())) << shown;
        // The CRC32 of track 1 must be on the card whatever the verdict is, even with none.
        EXPECT_TRUE(svg.contains("0a0b0c0d"));
    }
}

TEST(JobLog, IsSavedForTheOperationsTheSettingsName) {
    // The second flag covers hash, and the third covers both compress and extract. With only the
    // third set, read and hash jobs leave no log.
    const JobLog::Wanted onlyCompress{false, false, true};
    EXPECT_FALSE(JobLog::wanted("read", onlyCompress));
    EXPECT_FALSE(JobLog::wanted("hash", onlyCompress));
    EXPECT_TRUE(JobLog::wanted("compress", onlyCompress));
    EXPECT_TRUE(JobLog::wanted("extract", onlyCompress));
    EXPECT_TRUE(JobLog::wanted("hash", {false, true, false}));

    const QDateTime ended(QDate(2026, 12, 16), QTime(9, 3, 7));
    // A compress job is called create in the file name, while hash and extract keep their names.
    EXPECT_EQ(JobLog::fileStem("compress", ended), "tessaly_create_20261216-090307");
    EXPECT_EQ(JobLog::fileStem("hash", ended), "tessaly_hash_20261216-090307");

    QTemporaryDir dir;
    EXPECT_EQ(JobLog::save(dir.path(), "extract", ended, {"Processing: a", "Done."}).path,
              dir.filePath("tessaly_extract_20261216-090307.log"));
    // The same operation at the same second asks for the same name. The second log gets (2), and
    // the first keeps its content.
    EXPECT_TRUE(JobLog::save(dir.path(), "extract", ended, {"again"}).ok());
    EXPECT_EQ(readAll(dir.filePath("tessaly_extract_20261216-090307.log")), "Processing: a\nDone.\n");
    EXPECT_EQ(readAll(dir.filePath("tessaly_extract_20261216-090307 (2).log")), "again\n");
}

TEST(EngineLogFilter, ShowsTheLevelsTheSettingAsksFor) {
    // Per level: whether debug, info, warning, error and an unknown higher level are shown.
    const std::pair<LogLevel, std::array<bool, 5>> cases[] = {
        {LogLevel::debug, {true, true, true, true, true}},       {LogLevel::info, {false, true, true, true, true}},
        {LogLevel::warning, {false, false, true, true, true}},   {LogLevel::error, {false, false, false, true, true}},
        {LogLevel::critical, {false, false, false, true, true}}, {LogLevel::none, {false, false, false, false, false}},
    };
    // The index into shown is the engine's level number, with 4 as the unknown one above error. A
    // setting of critical still shows errors, so its row equals that of error, and none hides even
    // level 4.
    for (const auto& [lowest, shown] : cases) {
        const EngineLogFilter filter(lowest);
        for (int level = 0; level < 5; ++level)
            EXPECT_EQ(filter.shows(level), shown[level]) << int(lowest) << " level " << level;
    }
}

} // namespace
