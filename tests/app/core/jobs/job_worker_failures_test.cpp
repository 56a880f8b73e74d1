// What a job counts as a failure beyond an engine error, and what a stopped job says it did: a CHD its database entry
// does not match, a resumed disc whose CHD fails its reading, the sources moved before a stop.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include "../../qt_printers.h"
#include "../../test_files.h"
#include "job_harness.h"
#include "services/jobs/job_worker.h"

namespace {

// These tests run a job to its end and check how it was judged: whether it succeeded, which lines
// it sent and what it reported about a stop. runJob collects the three from the outbox into a
// JobRun after the worker's thread has ended. Discs come from randomIso, whose bytes depend on the
// seed alone, and they are compressed by the real engine before a test damages, hashes or trashes
// them. Tests that use the trash set XDG_DATA_HOME to a temporary folder around the run.
struct JobRun {
    QStringList lines;
    QStringList stopReport;
    bool succeeded = false;
};

JobRun runJob(
    ChdOperation operation, const QStringList& inputs, const JobOptions& options,
    JobWorker::StopRequested stop = [] { return false; }) {
    Outbox outbox;
    JobWorker worker({operation, inputs, options}, outbox.send(), std::move(stop), QStringLiteral(TESSALY_ENGINE_PATH),
                     steppingClock(1000));
    std::thread([&worker] { worker.run(); }).join();
    // succeeded is false in two cases: the job completed with failures, or no completion arrived
    // at all.
    return {outbox.lines, outbox.stopReport, outbox.completed && outbox.completed->succeeded};
}

QByteArray randomIso(quint32 seed, int sectors) {
    QByteArray iso(sectors * 2048, '\0');
    // A sector is 2,048 bytes, a multiple of 4, so whole 32-bit numbers fill the buffer with
    // nothing left over.
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(iso.data()), iso.size() / 4);
    return iso;
}

} // namespace

TEST(JobWorkerFailures, AChdItsDatabaseEntryDoesNotMatchFailsTheJobAndOneNoDatabaseListsDoesNot) {
    QTemporaryDir dir;
    QByteArray dat = "<?xml version=\"1.0\"?>\n<datafile><header><name>Test</name><version>1</version></header>\n";
    QStringList chds;
    for (const char* name : {"good", "bad", "unlisted"}) {
        // The first letters differ, so the three discs have different seeds and different
        // contents.
        const QByteArray iso = randomIso(quint32(name[0]), 24);
        writeAll(dir.filePath(QString("%1.iso").arg(name)), iso);
        chds << dir.filePath(QString("%1.chd").arg(name));
        // "bad" is listed under its own name with other bytes: identified, but not matched.
        const QByteArray sha1 = QString(name) == "bad"
                                    ? QByteArray(40, '0')
                                    : QCryptographicHash::hash(iso, QCryptographicHash::Sha1).toHex();
        // A disc without an entry is only unknown. It is counted among the 2 hashed, while the one
        // whose entry disagrees makes the whole job fail.
        if (QString(name) != "unlisted")
            dat += QByteArray("<game name=\"") + name + "\"><rom name=\"" + name + ".iso\" size=\"" +
                   QByteArray::number(iso.size()) + "\" sha1=\"" + sha1 + "\"/></game>\n";
    }
    writeAll(dir.filePath("test.xml"), dat + "</datafile>\n");
    // Each disc is compressed in a job of its own, and the ASSERT ends the test early if a CHD
    // needed below could not be made.
    for (const char* name : {"good", "bad", "unlisted"})
        ASSERT_TRUE(runJob(ChdOperation::compress, {dir.filePath(QString("%1.iso").arg(name))}, {}).succeeded);

    JobOptions options;
    options.datPath = dir.filePath("test.xml");
    const JobRun hashed = runJob(ChdOperation::hash, chds, options);
    const QString all = hashed.lines.join('\n');
    EXPECT_FALSE(hashed.succeeded) << all.toStdString();
    EXPECT_TRUE(hashed.lines.contains("Summary: 3 inputs: 2 hashed, 1 failed")) << all.toStdString();
    // chds keeps the order of the names in the loop above, so index 1 is "bad".
    EXPECT_TRUE(hashed.lines.contains("Failed: " + chds[1] + ": does not match its database entry bad"))
        << all.toStdString();
    EXPECT_EQ(hashed.lines.last(), "Completed with errors.");
}

TEST(JobWorkerFailures, AResumedDiscWhoseChdFailsItsReadingIsAFailureAndKeepsItsSources) {
    QTemporaryDir home;
    const QString iso = home.filePath("discs/disc.iso"), chd = home.filePath("discs/disc.chd");
    writeAll(iso, randomIso(5, 64));
    ASSERT_TRUE(runJob(ChdOperation::compress, {iso}, {}).succeeded);
    // Random data is stored as it is: a byte changed in the middle of the file damages one hunk, not the header.
    QFile file(chd);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() / 2);
    // peek leaves the position where it is, so the write lands on the byte just read. Inverting
    // all its bits is certain to change it, for example 0x3C to 0xC3.
    const char flipped = char(~file.peek(1).at(0));
    file.write(&flipped, 1);
    // Closing writes the changed byte out before the job opens the CHD.
    file.close();

    JobOptions options;
    options.trashSources = true;
    QDir().mkpath(home.filePath("data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    // The CHD still exists and can be recognised as this disc, so the job reads it instead of
    // making it again. That reading is what has to fail before the source could go to the trash.
    const JobRun resumed = runJob(ChdOperation::compress, {iso}, options);
    qunsetenv("XDG_DATA_HOME");
    const QString all = resumed.lines.join('\n');
    EXPECT_FALSE(resumed.succeeded) << all.toStdString();
    EXPECT_FALSE(resumed.lines.filter("Error: " + chd + " holds this disc but fails its reading: ").isEmpty())
        << all.toStdString();
    EXPECT_TRUE(QFile::exists(iso)) << "a disc whose CHD is damaged keeps its sources";
    EXPECT_EQ(resumed.lines.last(), "Completed with errors.");
}

TEST(JobWorkerFailures, AStopWhileSourcesGoToTheTrashEndsAtTheNextDiscAndSaysWhatWasMoved) {
    QTemporaryDir home;
    QStringList isos;
    // Seeds 10, 11 and 12 give three different discs.
    for (int n = 0; n < 3; ++n) {
        isos << home.filePath(QString("discs/%1.iso").arg(n));
        writeAll(isos.back(), randomIso(quint32(n + 10), 16));
    }
    JobOptions options;
    options.trashSources = true;
    QDir().mkpath(home.filePath("data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    // Stop once the first disc's source is gone: the trash has begun its work.
    const JobRun stopped = runJob(ChdOperation::compress, isos, options, [&] { return !QFile::exists(isos[0]); });
    // The worker has been joined by now, so no other thread of the job can be reading the
    // environment while it changes.
    qunsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(QFile::exists(isos[0]));
    EXPECT_TRUE(QFile::exists(isos[1]) && QFile::exists(isos[2])) << "nothing moved after the stop";
    // The stop is noticed between discs: the first one is already moved and is reported as 1 of 3,
    // and the other two are not touched.
    EXPECT_EQ(stopped.stopReport,
              QStringList{"Before the stop: the sources of 1 of 3 discs moved to the trash; the others stay"});
    EXPECT_TRUE(stopped.lines.filter("Summary: ").isEmpty()) << "a stopped job ends without its summary";
}
