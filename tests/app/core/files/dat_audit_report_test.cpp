// The audit files of a hash job: what they hold, and that a spreadsheet reads them as text.
#include "services/dat/dat_index.h"
#include "services/files/dat_audit_report.h"
#include "services/files/hash_job_report.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// A fixed local time, so the names and dates expected below can be written out: it gives the stem
// part 20261216-093101 and the JSON time 2026-12-16T09:31:01.
const QDateTime kWrittenAt(QDate(2026, 12, 16), QTime(9, 31, 1));
// Has to equal the title the index makes from the header name and version set in Audited, "Sony -
// PlayStation" and "1".
const QString kTitle = "Sony - PlayStation (1)";

// Both files published as a job publishes them, under a stem without a job id.
HashReportWriter::Published publish(const DatAudit& audit, const DatAudit::Summary& summary, const QString& folder) {
    return HashReportWriter::publish(
        folder,
        DatAuditReport::parts(audit, summary, "tessaly_audit_" + HashJobReport::timestamp(kWrittenAt), kWrittenAt));
}

DatVerdict verdict(DatVerdict::Outcome outcome, const QString& entry) {
    DatVerdict out;
    out.outcome = outcome;
    out.entry = entry;
    out.database = kTitle;
    out.datFile = "/dats/psx.dat";
    out.databases = 1;
    out.tracks = out.entryTracks = 2;
    // A verified disc matches 2 of 2 tracks, any other outcome 1 of 2. Both pairs appear in the
    // reports below.
    out.matchedTracks = outcome == DatVerdict::Outcome::Verified ? 2 : 1;
    return out;
}

// Names a spreadsheet would take for formulas or split at a comma.
struct Audited {
    DatIndex index;
    DatAudit audit;
    DatAudit::Summary summary;
    Audited() {
        index.addDatabase("/dats/psx.dat");
        index.setDatabaseHeader("Sony - PlayStation", "1");
        // Only "Ape, The" is verified and "Zed" is a mismatch. The other two have no CHD, so the
        // summary counts 1 of 4 and lists them as missing.
        for (const QString game : {"=HYPERLINK(\"x\")", "Ape, The", "-Minus", "Zed"}) {
            index.beginGame(game);
            // The name's length serves as the second value, 15, 8, 6 and 3 here, so that the four
            // ROMs differ.
            index.addRom(game + ".bin", {quint64(2352), quint32(game.size()), std::nullopt});
            index.endGame();
        }
        index.finish();
        // Its digests came from the verified-files database, read a day before.
        audit.add("/d/ape.chd", verdict(DatVerdict::Outcome::Verified, "Ape, The"),
                  kWrittenAt.addDays(-1).toMSecsSinceEpoch() * 1'000'000);
        // No read time is passed, so the report gives null for when the digests were read.
        audit.add("/d/zed.chd", verdict(DatVerdict::Outcome::Mismatch, "Zed"));
        // A file without a verdict is reported as not_checked and counted as unknown, apart from
        // the failures.
        audit.add("/d/@home.chd", std::nullopt);
        audit.addFailure("/d/bad.chd", "cannot read \"hunk\" 3");
        // Milliseconds times 1,000,000 gives nanoseconds, the same unit as the read time passed
        // for ape.chd.
        summary = audit.summary(index, kWrittenAt.toMSecsSinceEpoch() * 1'000'000);
    }
};

TEST(DatAuditReport, WritesTheJsonAndCsvNamedWithTheJobsTime) {
    QTemporaryDir dir;
    const Audited a;
    EXPECT_TRUE(publish(a.audit, a.summary, dir.path()).warnings.isEmpty());
    // Hidden files are listed too, so a temporary file left behind under a dot name would fail
    // this.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"tessaly_audit_20261216-093101.csv", "tessaly_audit_20261216-093101.json"}));

    const Json json = Json::parse(readAll(dir.filePath("tessaly_audit_20261216-093101.json")).toStdString());
    EXPECT_EQ(json["written_at"], "2026-12-16T09:31:01");
    EXPECT_EQ(json["verified"], 1);
    // The mismatch of zed.chd and the unreadable bad.chd are counted together.
    EXPECT_EQ(json["failed"], 2);
    EXPECT_EQ(json["unknown"], 1);
    EXPECT_EQ(json["from_verified_files"], 1);
    EXPECT_EQ(json["oldest_read_at"], "2026-12-15T09:31:01");
    ASSERT_EQ(json["chds"].size(), 4u);
    // The raw string needs the delimiter j because the title ends in a parenthesis followed by a
    // quote, which would close a plain raw string early.
    EXPECT_EQ(json["chds"][0], Json::parse(R"j({"file": "/d/ape.chd", "outcome": "verified", "entry": "Ape, The",
        "database": "Sony - PlayStation (1)", "dat_file": "/dats/psx.dat", "tracks_matched": 2, "tracks": 2,
        "error": null, "digests_read_at": "2026-12-15T09:31:01"})j"));
    EXPECT_TRUE(json["chds"][1]["digests_read_at"].is_null());
    EXPECT_EQ(json["chds"][1]["outcome"], "mismatch");
    EXPECT_EQ(json["chds"][1]["tracks_matched"], 1);
    EXPECT_EQ(json["chds"][2]["outcome"], "not_checked");
    EXPECT_TRUE(json["chds"][2]["entry"].is_null());
    EXPECT_EQ(json["chds"][3]["outcome"], "failed");
    EXPECT_EQ(json["chds"][3]["error"], "cannot read \"hunk\" 3");
    // A mismatched game is a bad dump and not missing. Names stay as they are in JSON; the
    // apostrophe is added only in the CSV.
    EXPECT_EQ(json["databases"], Json::parse(R"j([{"name": "Sony - PlayStation (1)", "dat_file": "/dats/psx.dat",
        "have": 1, "total": 4, "bad_dumps": ["Zed"], "missing": ["=HYPERLINK(\"x\")", "-Minus"]}])j"));

    // Each row fills the columns its kind uses and leaves the rest empty, so all rows have ten
    // fields. The path of @home.chd gets no apostrophe because the field starts with a slash.
    EXPECT_EQ(readAll(dir.filePath("tessaly_audit_20261216-093101.csv")),
              "kind,path,outcome,entry,database,tracks_matched,tracks,error,have,total\r\n"
              "chd,/d/ape.chd,verified,\"Ape, The\",Sony - PlayStation (1),2,2,,,\r\n"
              "chd,/d/zed.chd,mismatch,Zed,Sony - PlayStation (1),1,2,,,\r\n"
              "chd,/d/@home.chd,not_checked,,,,,,,\r\n"
              "chd,/d/bad.chd,failed,,,,,\"cannot read \"\"hunk\"\" 3\",,\r\n"
              "database,/dats/psx.dat,,,Sony - PlayStation (1),,,,1,4\r\n"
              "bad_dump,/dats/psx.dat,mismatch,Zed,Sony - PlayStation (1),,,,,\r\n"
              "missing,/dats/psx.dat,missing,\"'=HYPERLINK(\"\"x\"\")\",Sony - PlayStation (1),,,,,\r\n"
              "missing,/dats/psx.dat,missing,'-Minus,Sony - PlayStation (1),,,,,\r\n");
}

TEST(DatAuditReport, QuotesCsvFieldsAndDisarmsFormulas) {
    // An apostrophe goes in front when the first character is =, +, -, @, a tab or a carriage
    // return; "a=b" is left alone. Quoting comes second and covers the apostrophe: "=a,b" first
    // becomes '=a,b and is then put in quotes for its comma. Quotes inside a field are doubled.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"Plain (USA)", "Plain (USA)"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"\r=x", "\"'\r=x\""},
        {"=a,b", "\"'=a,b\""},
        {"a=b", "a=b"},
        {"'quoted'", "'quoted'"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(DatAuditReport::csvField(text), field) << text;
}

// An earlier audit's file moves the whole new set to the next number: its two files never mix with another's.
TEST(DatAuditReport, NeverReplacesAnEarlierAudit) {
    QTemporaryDir dir;
    // Only the CSV name is taken. The JSON name is free, yet the JSON file has to move to "(2)" as
    // well.
    writeAll(dir.filePath("tessaly_audit_20261216-093101.csv"), "earlier\n");
    const Audited a;
    EXPECT_TRUE(publish(a.audit, a.summary, dir.path()).warnings.isEmpty());
    EXPECT_EQ(readAll(dir.filePath("tessaly_audit_20261216-093101.csv")), "earlier\n");
    EXPECT_EQ(readAll(dir.filePath("tessaly_audit_20261216-093101 (2).csv")), DatAuditReport::csv(a.audit, a.summary));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("tessaly_audit_20261216-093101 (2).json")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tessaly_audit_20261216-093101.json")));

    // A plain file stands where the folder should be, so neither report can be written. Each gives
    // its own warning, the JSON first.
    const QString notAFolder = dir.filePath("blocked");
    writeAll(notAFolder, "x");
    const QStringList warnings = publish(a.audit, a.summary, notAFolder).warnings;
    // Fatal, because the first warning is read next.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(
        warnings[0].startsWith("Warning: could not write " + notAFolder + "/tessaly_audit_20261216-093101.json"))
        << warnings[0];
}

} // namespace
