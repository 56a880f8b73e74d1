// Reports and job logs: where they go, how they are named, that nothing is ever replaced, and what they hold.
#include "services/engine_log_filter.h"
#include "services/files/hash_report.h"
#include "services/files/hash_report_card.h"
#include "services/files/hash_report_writer.h"
#include "services/files/job_log.h"
#include "services/files/report_folder.h"
#include "services/files/unique_file_writer.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(ReportFolder, FollowsTheFolderRules) {
    const ReportFolder::Places places{"/home/u/.config/tessaly/tessaly.toml", "/home/u/Desktop", "/home/u"};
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
        EXPECT_EQ(ReportFolder::resolve(setting, "/discs/psx/Game.chd", places), folder) << setting;
    EXPECT_EQ(ReportFolder::resolve("logs", "/discs/psx/Game.chd", {{}, "/d", "/h"}), "/discs/psx");
}

TEST(ReportFolder, TheDesktopIsTheOneTheUserDirsFileNames) {
    QTemporaryDir config;
    const QString desktop = config.filePath("My Desk");
    writeAll(config.filePath("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const ReportFolder::Places places = ReportFolder::current("/cfg/tessaly.toml");
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(places.desktop, desktop);
    EXPECT_EQ(places.settingsFile, "/cfg/tessaly.toml");
}

TEST(UniqueFileWriter, NeverReplacesAFileAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("new/deeper");
    writeAll(folder + "/Game.hashes.txt", "first");
    writeAll(folder + "/Game (2).hashes.txt", "second");
    const UniqueFileWriter::Result result = UniqueFileWriter::write(folder, "Game", ".hashes.txt", "third");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.path, folder + "/Game (3).hashes.txt");
    EXPECT_EQ(readAll(folder + "/Game.hashes.txt"), "first");
    EXPECT_EQ(readAll(folder + "/Game (2).hashes.txt"), "second");
    EXPECT_EQ(readAll(result.path), "third");
    EXPECT_EQ(filesIn(folder), QStringList({"Game (2).hashes.txt", "Game (3).hashes.txt", "Game.hashes.txt"}));

    const UniqueFileWriter::Result created = UniqueFileWriter::write(dir.filePath("made/here"), "a", ".log", "x");
    EXPECT_TRUE(created.ok()) << created.error;
    EXPECT_EQ(readAll(dir.filePath("made/here/a.log")), "x");
}

// A failure is a warning line naming the path and the reason; nothing is left behind.
TEST(UniqueFileWriter, AFailureBecomesAWarningLine) {
    QTemporaryDir dir;
    writeAll(dir.filePath("file"), "not a folder");
    const QString longStem(300, QLatin1Char('x'));
    struct Case {
        QString folder, stem, warning;
    };
    const Case cases[] = {
        {dir.filePath("file/sub"), "Game",
         "Warning: could not write " + dir.filePath("file/sub/Game.hashes.json") +
             ": cannot create the folder (Not a directory)"},
        {dir.filePath("ok"), longStem,
         "Warning: could not write " + dir.filePath("ok/" + longStem + ".hashes.json") + ": File name too long"},
    };
    for (const Case& c : cases) {
        const UniqueFileWriter::Result result = UniqueFileWriter::write(c.folder, c.stem, ".hashes.json", "{}");
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.warning(), c.warning);
    }
    EXPECT_TRUE(filesIn(dir.filePath("ok")).isEmpty());
}

HashReport sampleReport(const QString& chdPath, std::optional<DatVerdict> verdict) {
    HashReport report;
    report.chdPath = chdPath;
    report.record = nlohmann::json::parse(R"({"success": true, "detected_type": "CD-ROM", "redump_cue": "FILE",
        "tracks": [{"track": 1, "type": "MODE1/2352", "size": 4704, "sha1": "aa", "crc32": "0a0b0c0d"},
                   {"track": 2, "type": "AUDIO", "size": 2352, "sha1": "bb", "crc32": "01020304"}]})");
    report.lines = {"Processing: " + chdPath, "Hashing...", "Track 1 (MODE1/2352)  SHA1: aa",
                    "Track 2 (AUDIO)  SHA1: bb"};
    report.verdict = verdict;
    report.hashedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 31, 1));
    return report;
}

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
    EXPECT_TRUE(HashReportWriter::write(report, {true, true, true}, dir.path()).isEmpty());
    EXPECT_EQ(filesIn(dir.path()),
              QStringList({"Tom & Jerry.v2.hashes.json", "Tom & Jerry.v2.hashes.svg", "Tom & Jerry.v2.hashes.txt"}));
    EXPECT_EQ(readAll(dir.filePath("Tom & Jerry.v2.hashes.txt")), report.lines.join('\n').toUtf8() + '\n');

    const auto json = nlohmann::json::parse(readAll(dir.filePath("Tom & Jerry.v2.hashes.json")).toStdString());
    EXPECT_EQ(json["file"], "/discs/Tom & Jerry.v2.chd");
    EXPECT_EQ(json["media_type"], "CD-ROM");
    EXPECT_EQ(json["tracks"][1], nlohmann::json::parse(R"({"track": 2, "type": "AUDIO", "size": 2352,
        "sha1": "bb", "crc32": "01020304"})"));
    EXPECT_EQ(json["dat"], nlohmann::json::parse(R"J({"verdict": "mismatch", "databases_searched": 1,
        "entry": "Tom & Jerry <Europe>", "database": "Sony - PlayStation (2026-12-01)", "dat_file": "/dats/psx.dat",
        "tracks": 2, "entry_tracks": 2, "tracks_matched": 1, "cue": "matches",
        "differences": [{"track": 2, "expected": "SHA1 cc", "actual": "SHA1 bb"}]})J"));

    // Written again: new names, nothing replaced; only the kinds asked for.
    EXPECT_TRUE(HashReportWriter::write(report, {false, true, false}, dir.path()).isEmpty());
    EXPECT_TRUE(filesIn(dir.path()).contains("Tom & Jerry.v2 (2).hashes.json"));
    EXPECT_EQ(filesIn(dir.path()).size(), 4);

    writeAll(dir.filePath("blocker"), "a file where the folder should be");
    const QStringList failed = HashReportWriter::write(report, {true, false, true}, dir.filePath("blocker/sub"));
    ASSERT_EQ(failed.size(), 2);
    EXPECT_TRUE(
        failed[1].startsWith("Warning: could not write " + dir.filePath("blocker/sub/Tom & Jerry.v2.hashes.svg")))
        << failed[1];
}

TEST(HashReportCard, IsWellFormedAndShowsTheVerdictWhateverTheNames) {
    DatVerdict noMatch;
    noMatch.databases = 3;
    const std::pair<std::optional<DatVerdict>, QString> cases[] = {
        {mismatch(), "Tom &amp; Jerry &lt;Europe&gt;"},
        {noMatch, "No entry of 3 disc databases holds this disc."},
        {std::nullopt, "No disc database was set."},
    };
    for (const auto& [verdict, shown] : cases) {
        const QByteArray svg = HashReportCard::svg(sampleReport("/discs/a\x01<b>.chd", verdict));
        QXmlStreamReader xml(svg);
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << xml.errorString() << " at line " << xml.lineNumber();
        EXPECT_TRUE(svg.contains(shown.toUtf8())) << shown;
        EXPECT_TRUE(svg.contains("0a0b0c0d"));
    }
}

TEST(JobLog, IsSavedForTheOperationsTheSettingsName) {
    const JobLog::Wanted onlyCompress{false, false, true};
    EXPECT_FALSE(JobLog::wanted("read", onlyCompress));
    EXPECT_FALSE(JobLog::wanted("hash", onlyCompress));
    EXPECT_TRUE(JobLog::wanted("compress", onlyCompress));
    EXPECT_TRUE(JobLog::wanted("extract", onlyCompress));
    EXPECT_TRUE(JobLog::wanted("hash", {false, true, false}));

    const QDateTime ended(QDate(2026, 12, 16), QTime(9, 3, 7));
    EXPECT_EQ(JobLog::fileStem("compress", ended), "tessaly_create_20261216-090307");
    EXPECT_EQ(JobLog::fileStem("hash", ended), "tessaly_hash_20261216-090307");

    QTemporaryDir dir;
    EXPECT_EQ(JobLog::save(dir.path(), "extract", ended, {"Processing: a", "Done."}), QString());
    EXPECT_EQ(JobLog::save(dir.path(), "extract", ended, {"again"}), QString());
    EXPECT_EQ(readAll(dir.filePath("tessaly_extract_20261216-090307.log")), "Processing: a\nDone.\n");
    EXPECT_EQ(readAll(dir.filePath("tessaly_extract_20261216-090307 (2).log")), "again\n");
}

TEST(EngineLogFilter, ShowsTheLevelsTheSettingAsksFor) {
    // Per setting: whether debug, info, warning, error and an unknown higher level are shown.
    const std::pair<QString, std::array<bool, 5>> cases[] = {
        {"debug", {true, true, true, true, true}},       {"info", {false, true, true, true, true}},
        {"", {false, true, true, true, true}},           {"verbose", {false, true, true, true, true}},
        {"Warning", {false, false, true, true, true}},   {"error", {false, false, false, true, true}},
        {"critical", {false, false, false, true, true}}, {"none", {false, false, false, false, false}},
    };
    for (const auto& [setting, shown] : cases) {
        const EngineLogFilter filter(setting);
        for (int level = 0; level < 5; ++level)
            EXPECT_EQ(filter.shows(level), shown[level]) << setting << " level " << level;
    }
}

} // namespace
