// A create job over a folder of discs with the real engine: the summary, resuming, and the sources of verified
// discs going to the trash while a failed disc keeps every file it reads.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <zlib.h>

#include "../../qt_printers.h"
#include "../../test_files.h"
#include "job_harness.h"
#include "services/jobs/job_worker.h"

namespace {

// Each test writes small disc images into a temporary folder, runs a JobWorker over them with the
// real engine, then checks both the lines the job sent and the files left on disk. runJob gives
// back the lines once the worker's thread has ended, and runCreate is the same for a create job.
// Checks that count positions in the log first pass it through withoutElapsed. The trash is found
// through XDG_DATA_HOME, which belongs to the whole process, so it is set just around the runs
// that use it.
QStringList runJob(ChdOperation operation, const QStringList& inputs, const JobOptions& options) {
    Outbox outbox;
    JobWorker worker(
        {operation, inputs, options}, outbox.send(), [] { return false; }, QStringLiteral(TESSALY_ENGINE_PATH),
        steppingClock(1000));
    // The join comes before the outbox is read: when it returns, worker.run() is over and the
    // lines are those of the whole job.
    std::thread([&worker] { worker.run(); }).join();
    return outbox.lines;
}

QStringList runCreate(const QStringList& inputs, const JobOptions& options) {
    return runJob(ChdOperation::compress, inputs, options);
}

// An ISO of `sectors` 2,048-byte sectors, each filled with its own number.
void writeIso(const QString& path, int sectors) {
    QByteArray bytes;
    // The value is cut to one byte, and since 7 is odd it does not repeat within 256 sectors. With
    // a path of 20 characters the sectors hold 20, 27, 34 and so on. The largest image made here
    // has 96 sectors.
    for (int i = 0; i < sectors; ++i)
        bytes += QByteArray(2048, char(i * 7 + path.size()));
    writeAll(path, bytes);
}

// Progress lines vary in number, and they would shift checks that go by position, such as
// lines.mid(audit + 6). The list is taken by value, so the caller's own copy keeps them.
QStringList withoutElapsed(QStringList lines) {
    lines.removeIf(
        [](const QString& line) { return line.startsWith("Total time: ") || line.startsWith("Progress: "); });
    return lines;
}

} // namespace

TEST(JobWorkerCollection, ASecondRunSkipsWhatIsDoneAndTheSummaryCountsIt) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.iso"), b = dir.filePath("b.iso"), bad = dir.filePath("bad.cue");
    writeIso(a, 64);
    writeIso(b, 96);
    // The sheet itself can be read, but missing.bin is never written, so this input fails while
    // the other two go on.
    writeAll(bad, "FILE \"missing.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const QStringList first = withoutElapsed(runCreate({a, b, bad}, {}));
    // Keeps everything from the summary to the end of the log. value(0) is used because it copes
    // with an empty filter result when no summary was sent.
    const QStringList summary = first.mid(first.indexOf(first.filter("Summary: ").value(0)));
    ASSERT_EQ(summary.size(), 4) << first.join('\n').toStdString();
    EXPECT_EQ(summary[0], "Summary: 3 inputs: 2 created, 1 failed");
    // 64 + 96 sectors of 2,048 bytes are 327,680 bytes, shown as 327.7 kB with 1 kB = 1,000 bytes.
    // The size after "in, " depends on the compression and is left open.
    EXPECT_TRUE(summary[1].startsWith("Size: 327.7 kB in, ")) << summary[1].toStdString();
    EXPECT_TRUE(summary[2].startsWith("Failed: " + bad + ": ")) << summary[2].toStdString();
    EXPECT_EQ(summary[3], "Completed with errors.");

    // The CHDs of the first run are still there, so both inputs are skipped. bad.cue is left out,
    // which lets this run end with "Done.".
    const QStringList again = withoutElapsed(runCreate({a, b}, {}));
    // The filter respects case and wants the colon, so the "2 skipped" of the summary is not
    // counted as a third line.
    EXPECT_EQ(again.filter("Skipped: ").size(), 2) << again.join('\n').toStdString();
    EXPECT_TRUE(again.contains("Summary: 2 inputs: 0 created, 2 skipped")) << again.join('\n').toStdString();
    EXPECT_EQ(again.last(), "Done.");
}

TEST(JobWorkerCollection, VerifiedDiscsGoToTheTrashAndAFailedDiscKeepsItsFiles) {
    QTemporaryDir home;
    QDir().mkpath(home.filePath("data"));
    // The desktop trash lives in $XDG_DATA_HOME/Trash. Pointing the variable into the temporary
    // folder keeps the test's files out of the user's own trash and lets the test look inside it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    const QString discs = home.filePath("discs");
    const QString good = discs + "/good.cue", broken = discs + "/broken.cue";
    // Both sheets read shared.bin; broken.cue also names a file that is not there.
    QByteArray track;
    // 150 sectors of 2,352 bytes are two seconds of CD audio, at 75 sectors a second.
    for (int i = 0; i < 150; ++i)
        track += QByteArray(2352, char(i));
    writeAll(discs + "/shared.bin", track);
    writeAll(good, "FILE \"shared.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    writeAll(broken, "FILE \"shared.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "FILE \"gone.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    writeIso(discs + "/alone.iso", 32);
    JobOptions options;
    options.trashSources = true;
    const QStringList lines = runCreate({good, broken, discs + "/alone.iso"}, options);
    // Unset before the checks, so that no later test is left with a data folder that vanishes with
    // this QTemporaryDir.
    qunsetenv("XDG_DATA_HOME");

    EXPECT_TRUE(lines.contains("Moved to the trash: " + discs + "/alone.iso, 1 file"))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(discs + "/alone.iso"));
    // The choice is made file by file: good.cue goes because no other disc reads it, while
    // shared.bin, which it names, has to stay for broken.cue.
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_TRUE(QFile::exists(discs + "/shared.bin")) << "the failed disc still reads it";
    EXPECT_TRUE(QFile::exists(broken));
    EXPECT_TRUE(QFile::exists(discs + "/good.chd"));
    // The trash keeps the moved files themselves under files/, so the source can still be restored
    // from there.
    EXPECT_TRUE(QFile::exists(home.filePath("data/Trash/files/alone.iso")));

    // A disc converted before (a stopped batch) is skipped, read whole, and then gives up its files too.
    writeIso(discs + "/earlier.iso", 24);
    // Run with default options: the CHD is made and the source stays, which is the state a batch
    // stopped before its trash step leaves behind.
    runCreate({discs + "/earlier.iso"}, {});
    ASSERT_TRUE(QFile::exists(discs + "/earlier.chd"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    const QStringList resumed = runCreate({discs + "/earlier.iso"}, options);
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(resumed.contains("Verified: data matches the source")) << resumed.join('\n').toStdString();
    EXPECT_TRUE(resumed.contains("Moved to the trash: " + discs + "/earlier.iso, 1 file"));
    EXPECT_FALSE(QFile::exists(discs + "/earlier.iso"));

    // Without verifying, nothing is moved.
    writeIso(discs + "/unverified.iso", 16);
    // trashSources is still true here, so the missing verification alone decides that the source
    // stays.
    options.create.verify = false;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    const QStringList unverified = runCreate({discs + "/unverified.iso"}, options);
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(unverified.filter("trash").isEmpty()) << unverified.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(discs + "/unverified.iso"));
}

// A hash job over a folder of CHDs with a disc database: one report set and one audit for the job, verified CHDs
// renamed (their playlist follows), and a second audit takes every digest from the verified-files database.
TEST(JobWorkerCollection, AHashJobAuditsRenamesAndRemembersWhatItHashed) {
    QTemporaryDir dir;
    QByteArray dat =
        "<?xml version=\"1.0\"?>\n<datafile><header><name>Test - DVD</name><version>2</version></header>\n"
        "<game name=\"Absent (USA)\"><rom name=\"Absent (USA).iso\" size=\"2048\" crc=\"00000000\"/></game>\n";
    QStringList chds;
    for (const auto& [name, entry] : {std::pair{"a", "Alpha: Europe?"}, {"b", "Beta (Japan)"}, {"c", ""}}) {
        QByteArray iso(48 * 2048, '\0');
        // The seed is the code of the letter (97 for "a"), so each disc has its own bytes and they
        // are the same on every run. The buffer is filled as 98,304 / 4 = 24,576 numbers.
        QRandomGenerator(quint32(name[0])).fillRange(reinterpret_cast<quint32*>(iso.data()), iso.size() / 4);
        writeAll(dir.filePath(QString("src/%1.iso").arg(name)), iso);
        chds << dir.filePath(QString("%1.chd").arg(name));
        // "c" has its ISO and its CHD like the others but gets no entry, which makes it the
        // unknown one of the audit.
        if (*entry == 0)
            continue;
        const QByteArray crc = QByteArray::number(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(iso.constData()), uInt(iso.size()))), 16);
        // Both entries call their file x.iso, a name no input has, so a match has to come from the
        // size and digests. The CRC is padded because number() drops leading zeros: abc becomes
        // 00000abc.
        dat += QByteArray("<game name=\"") + entry + "\"><rom name=\"x.iso\" size=\"" + QByteArray::number(iso.size()) +
               "\" crc=\"" + crc.rightJustified(8, '0') + "\" sha1=\"" +
               QCryptographicHash::hash(iso, QCryptographicHash::Sha1).toHex() + "\"/></game>\n";
    }
    writeAll(dir.filePath("dats/dvd.xml"), dat + "</datafile>\n");
    JobOptions create;
    create.createTo = OutputPlace::fixedAt(dir.path());
    runCreate({dir.filePath("src/a.iso"), dir.filePath("src/b.iso"), dir.filePath("src/c.iso")}, create);
    // Written before the hash job, so it still names a.chd. Only that line may change, as c.chd is
    // not renamed.
    writeAll(dir.filePath("set.m3u"), "a.chd\nc.chd\n");

    JobOptions options;
    options.datPath = dir.filePath("dats");
    options.reports = {true, true, true};
    options.reportsTo = OutputPlace::fixedAt(dir.filePath("reports"));
    options.renameToDat = true;
    options.verifiedFilesPath = dir.filePath("config/verified_files.sqlite");
    const QStringList lines = withoutElapsed(runJob(ChdOperation::hash, chds, options));
    // The entry is "Alpha: Europe?". The colon and the question mark each become an underscore in
    // the file name.
    const QString renamed = dir.filePath("Alpha_ Europe_.chd");
    EXPECT_TRUE(QFile::exists(renamed)) << lines.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("Beta (Japan).chd")));
    EXPECT_TRUE(QFile::exists(dir.filePath("c.chd")));
    EXPECT_EQ(readAll(dir.filePath("set.m3u")), "Alpha_ Europe_.chd\nc.chd\n");
    const qsizetype audit = lines.indexOf("Audit: 2 verified, 1 unknown");
    ASSERT_GE(audit, 0) << lines.join('\n').toStdString();
    // The database lists three games: Absent, Alpha and Beta. Two are held, and the unknown c.chd
    // does not count towards them.
    EXPECT_EQ(lines.mid(audit, 2), QStringList({"Audit: 2 verified, 1 unknown", "Test - DVD (2): have 2 of 3"}));
    // The offset of 6 is made up of the two audit lines above, two report lines and two audit file
    // lines. A new line in between moves it.
    EXPECT_EQ(lines.mid(audit + 6), QStringList({"Summary: 3 inputs: 3 hashed", "Done."}))
        << "after the two report and two audit files";
    QStringList reports = QDir(dir.filePath("reports")).entryList(QDir::Files);
    // The time in each name is replaced before sorting, so the comparison does not depend on when
    // the job ran.
    for (QString& name : reports)
        name.replace(QRegularExpression("\\d{8}-\\d{6}"), "<time>");
    reports.sort();
    EXPECT_EQ(reports, QStringList({"tessaly_audit_<time>.csv", "tessaly_audit_<time>.json", "tessaly_hash_<time>.json",
                                    "tessaly_hash_<time>.txt"}))
        << "one report set for the job, no card";
    EXPECT_EQ(lines.filter(QRegularExpression("^Report: .*/reports/tessaly_hash_\\d{8}-\\d{6}\\.(txt|json)$")).size(),
              2)
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^Audit: .*/reports/tessaly_audit_\\d{8}-\\d{6}\\.(csv|json)$")).size(),
              2);

    // The first two paths did not exist when the first job began. Finding digests for all three
    // shows that what was remembered holds for the new names as well.
    const QStringList again = withoutElapsed(
        runJob(ChdOperation::hash, {renamed, dir.filePath("Beta (Japan).chd"), dir.filePath("c.chd")}, options));
    EXPECT_TRUE(again.contains("Digests of 3 unchanged CHDs taken from " + options.verifiedFilesPath))
        << again.join('\n').toStdString();
    EXPECT_TRUE(again.contains("Audit: 2 verified, 1 unknown"));
    EXPECT_TRUE(again.filter("Renamed").isEmpty()) << "already named";
}
