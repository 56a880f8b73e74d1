// The one report set of a hash job of several CHDs.
#include "services/files/hash_job_report.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// A fixed time, so the expected file names and written_at can be spelled out. It is 61 seconds
// after the hashedAt that report() sets, so a mix-up of the two times would show.
const QDateTime kWrittenAt(QDate(2026, 12, 16), QTime(9, 31, 1));

// The job's set published as a job publishes it, under a stem without a job id.
HashReportWriter::Published publish(const HashJobReport& job, const QString& folder) {
    return HashReportWriter::publish(folder,
                                     job.parts("tessaly_hash_" + HashJobReport::timestamp(kWrittenAt), kWrittenAt));
}

// Gives an equal report for equal arguments, so a test can build one again and compare it with
// what the job holds. Only the path and the verdict differ between the CHDs of a job.
HashReport report(const QString& chdPath, std::optional<DatVerdict> verdict) {
    HashReport out;
    out.chdPath = chdPath;
    out.mediaType = "CD-ROM";
    out.tracks = {{1, "MODE1/2352", 4704, {{"sha1", "aa"}, {"crc32", "0a0b0c0d"}, {"md5", "cc"}}},
                  {2, "AUDIO", 2352, {{"sha1", "bb"}, {"crc32", "01020304"}, {"md5", "dd"}}}};
    out.lines = {"Processing: " + chdPath, "Track 1 (MODE1/2352)  SHA1: aa"};
    out.verdict = std::move(verdict);
    // Reads out.verdict and not the parameter, which has been moved from by now. The verdict's
    // lines come after the hashing lines.
    if (out.verdict)
        out.lines += out.verdict->lines();
    out.hashedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 0));
    return out;
}

// A full match: the three track counts are all 2, in step with the two tracks that report() makes.
DatVerdict verified(const QString& entry) {
    DatVerdict verdict;
    verdict.outcome = DatVerdict::Outcome::Verified;
    verdict.entry = entry;
    verdict.database = "Sony - PlayStation (2026-12-01)";
    verdict.datFile = "/dats/psx.dat";
    verdict.databases = 1;
    verdict.tracks = verdict.entryTracks = verdict.matchedTracks = 2;
    return verdict;
}

// The CHDs are added as b, a, c, so a job that sorted them by name would fail the order check. The
// middle one has no verdict, and the last one's entry holds quotes that JSON has to escape.
HashJobReport threeChds(ReportKinds kinds) {
    HashJobReport job(kinds);
    job.add(report("/discs/b.chd", verified("B")));
    job.add(report("/discs/a.chd", std::nullopt));
    job.add(report("/discs/c.chd", verified("C \"quoted\"")));
    return job;
}

TEST(HashJobReport, HoldsEveryChdInInputOrderAsItsOwnReportWould) {
    QTemporaryDir dir;
    const HashJobReport job = threeChds({true, true, true});
    EXPECT_TRUE(publish(job, dir.path()).warnings.isEmpty());
    // All three kinds were asked for, but the set has only two files, because a job of several
    // CHDs gets no card.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"tessaly_hash_20261216-093101.json", "tessaly_hash_20261216-093101.txt"}));

    const QStringList paths = {"/discs/b.chd", "/discs/a.chd", "/discs/c.chd"};
    const std::optional<DatVerdict> verdicts[] = {verified("B"), std::nullopt, verified("C \"quoted\"")};
    QByteArray text;
    Json chds = Json::array();
    // Builds the expected content from single reports. The extra line break goes between two
    // reports, so there is none before the first: i is 0 there.
    for (int i = 0; i < 3; ++i) {
        const HashReport single = report(paths[i], verdicts[i]);
        text += (i > 0 ? "\n" : "") + single.text();
        chds.push_back(Json::parse(single.json().toStdString()));
    }
    EXPECT_EQ(readAll(dir.filePath("tessaly_hash_20261216-093101.txt")), text);
    const Json json = Json::parse(readAll(dir.filePath("tessaly_hash_20261216-093101.json")).toStdString());
    EXPECT_EQ(json["written_at"], "2026-12-16T09:31:01");
    // An ordered_json compares its members in order, so each CHD's keys must also come in the same
    // order as in its own report.
    EXPECT_EQ(json["chds"], chds);
    EXPECT_EQ(json["chds"][2]["tracks"][1]["md5"], "dd");
    EXPECT_EQ(json["chds"][2]["dat"]["entry"], "C \"quoted\"");
    EXPECT_TRUE(json["chds"][1]["dat"].is_null());
}

// The three flags of ReportKinds stand for text, JSON and card, in that order; files is the whole
// content expected in the folder.
struct KindsCase {
    ReportKinds kinds;
    QStringList files;
};

class HashJobReportKinds : public ::testing::TestWithParam<KindsCase> {};

TEST_P(HashJobReportKinds, WritesTheKindsTheSettingsAskForAndNoCard) {
    QTemporaryDir dir;
    EXPECT_TRUE(publish(threeChds(GetParam().kinds), dir.path()).warnings.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), GetParam().files);
}

// Asking for the card alone leaves the folder as empty as asking for nothing, and neither case may
// give a warning.
INSTANTIATE_TEST_SUITE_P(Settings, HashJobReportKinds,
                         ::testing::Values(KindsCase{{true, false, false}, {"tessaly_hash_20261216-093101.txt"}},
                                           KindsCase{{false, true, false}, {"tessaly_hash_20261216-093101.json"}},
                                           KindsCase{{false, false, true}, {}}, KindsCase{{false, false, false}, {}}));

TEST(HashJobReport, NeverReplacesAFileAndNamesTheFolderItCouldNotWrite) {
    QTemporaryDir dir;
    writeAll(dir.filePath("tessaly_hash_20261216-093101.txt"), "earlier job\n");
    const HashJobReport job = threeChds({true, false, false});
    // The plain name is taken, so the report goes to the same name with (2) before the suffix.
    // That is a normal result and gives no warning.
    EXPECT_TRUE(publish(job, dir.path()).warnings.isEmpty());
    EXPECT_EQ(readAll(dir.filePath("tessaly_hash_20261216-093101.txt")), "earlier job\n");
    EXPECT_EQ(readAll(dir.filePath("tessaly_hash_20261216-093101 (2).txt")), job.text());

    // A file where the folder should be.
    const QString notAFolder = dir.filePath("blocked");
    writeAll(notAFolder, "x");
    // The folder cannot be used because its path is a file. Only the text report was asked for, so
    // there is exactly one warning, and it names the full path of the file that could not be
    // written.
    const QStringList warnings = publish(job, notAFolder).warnings;
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(
        warnings[0].startsWith("Warning: could not write " + notAFolder + "/tessaly_hash_20261216-093101.txt: "))
        << warnings[0];

    // A job with no CHD hashed writes nothing.
    QTemporaryDir empty;
    // All kinds are switched on, so it is the lack of CHDs, not the settings, that keeps the
    // folder empty.
    EXPECT_TRUE(publish(HashJobReport({true, true, true}), empty.path()).files.isEmpty());
    EXPECT_TRUE(QDir(empty.path()).isEmpty());
}

// Two jobs started in the same second: each names its files with its own id, and a job's set (report and audit) is
// published together, so one job's report never sits beside the other's audit.
TEST(HashJobReport, JobsStartedInTheSameSecondKeepTheirSetsApart) {
    QTemporaryDir dir;
    const HashJobReport job = threeChds({true, true, false});
    // Makes the set of one job: the text and JSON reports from parts() and an audit CSV added by
    // hand. The last member of a part is a function that returns the content. All three names must
    // carry the same id, or the set could not be told from another job's.
    const auto setOf = [&](const QString& id) {
        QList<HashReportWriter::Part> parts = job.parts(HashJobReport::stem("hash", kWrittenAt, id), kWrittenAt);
        parts.append({true, HashJobReport::stem("audit", kWrittenAt, id), ".csv", [] {
                          return QByteArray("audit\n");
                      }});
        return parts;
    };
    const QString first = HashJobReport::newJobId(), second = HashJobReport::newJobId();
    EXPECT_NE(first, second);
    for (const QString& id : {first, second})
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}$").match(id).hasMatch()) << id;
    // The id goes at the end of the stem after a hyphen, so the names of two jobs differ even when
    // the time is the same.
    EXPECT_EQ(HashJobReport::stem("hash", kWrittenAt, "0123abcd"), "tessaly_hash_20261216-093101-0123abcd");

    const HashReportWriter::Published a = HashReportWriter::publish(dir.path(), setOf(first));
    const HashReportWriter::Published b = HashReportWriter::publish(dir.path(), setOf(second));
    EXPECT_TRUE(a.warnings.isEmpty() && b.warnings.isEmpty());
    // Each set has three files: text, JSON and CSV. A base name that ends with the id also proves
    // that no number was added, so the second set did not collide with the first.
    for (const auto& [published, id] : {std::pair{a, first}, {b, second}}) {
        ASSERT_EQ(published.files.size(), 3);
        for (const QString& file : published.files)
            EXPECT_TRUE(QFileInfo(file).completeBaseName().endsWith("-" + id)) << file;
    }

    // Another job took one name of the set meanwhile (the same id, as a stand-in): the whole set moves to the next
    // number together.
    writeAll(dir.filePath(HashJobReport::stem("audit", kWrittenAt, first) + " (2).csv"), "taken\n");
    // The first publish took the plain names, and now the CSV's (2) is taken as well. The (2)
    // names of the text and JSON reports are still free, but 3 is the first number free for all
    // three files, so each of them gets it.
    const HashReportWriter::Published again = HashReportWriter::publish(dir.path(), setOf(first));
    ASSERT_EQ(again.files.size(), 3);
    for (const QString& file : again.files)
        EXPECT_TRUE(QFileInfo(file).fileName().contains(first + " (3).")) << file;
}

} // namespace
