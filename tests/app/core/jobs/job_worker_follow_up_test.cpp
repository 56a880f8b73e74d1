// What a job does besides its engine calls: the verdict and reports of a hash job with a disc database, the
// engine log level, the job log saved however the job ends, and the playlist of the disc sets a create job made.
#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <atomic>
#include <thread>

#include "../../qt_printers.h"
#include "../../test_files.h"
#include "job_harness.h"
#include "services/engine/engine_binding.h"
#include "services/jobs/job_worker.h"
#include "services/lines/output_log.h"

namespace {

// Runs the job on a plain thread of its own (whose engine binding is its own) and returns what it sent.
QStringList runJob(
    JobRequest request, const QString& library = QStringLiteral(TESSALY_DOUBLE_PATH),
    JobWorker::StopRequested stop = [] { return false; }) {
    Outbox outbox;
    // With the default library the inputs are not paths but small scripts for the engine's double:
    // "log:first" makes it send a message and "text:{...}" makes it return that record. Tests that
    // need real CHDs and digests pass the path of the real engine.
    JobWorker worker(std::move(request), outbox.send(), std::move(stop), library, steppingClock(1000));
    std::thread([&worker] { worker.run(); }).join();
    return outbox.lines;
}

// The one file in the folder, or empty when there is not exactly one.
QString onlyFile(const QString& folder) {
    // A folder that does not exist gives an empty list, so a job that wrote nothing shows up as an
    // empty path and not as an error here.
    const QStringList names = QDir(folder).entryList(QDir::Files);
    return names.size() == 1 ? QDir(folder).filePath(names.first()) : QString();
}

QStringList fileLines(const QString& path) {
    // Skipping empty parts drops the piece after the final newline. It also drops blank lines, so
    // comparisons made with this do not see them.
    return QString::fromUtf8(readAll(path)).split(u'\n', Qt::SkipEmptyParts);
}

// Sets the folder and the switch together, since the folder alone does not make a job save its
// log.
JobOptions savingLogTo(const QString& folder, LogLevel level = LogLevel::info) {
    return optionsWith([&](JobOptions& o) {
        o.saveLog = true;
        o.logTo = OutputPlace::fixedAt(folder);
        o.logLevel = level;
    });
}

} // namespace

TEST(JobWorkerFollowUp, AHashJobWithADiscDatabaseShowsTheVerdictAndSavesTheThreeReports) {
    QTemporaryDir dir;
    QByteArray iso(64 * 2048, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(iso.data()), iso.size() / 4);
    writeAll(dir.filePath("src/Disc (Europe).iso"), iso);
    const QString chd = dir.filePath("Disc (Europe).chd");
    // The engine binding belongs to the thread, so loading the real engine here leaves the job's
    // own binding alone. An ASSERT inside the lambda only leaves the lambda, so the test checks
    // for the CHD itself after the join.
    std::thread([&] {
        EngineBinding& engine = EngineBinding::instance();
        engine.setLibraryPath(QStringLiteral(TESSALY_ENGINE_PATH));
        ASSERT_TRUE(engine.load());
        CreateOptions options;
        options.outputFolder = dir.path();
        engine.compress(dir.filePath("src/Disc (Europe).iso"), options);
    }).join();
    ASSERT_TRUE(QFile::exists(chd));
    const QByteArray sha1 = QCryptographicHash::hash(iso, QCryptographicHash::Sha1).toHex();
    const QByteArray crc =
        QByteArray::number(quint32(crc32(0, reinterpret_cast<const Bytef*>(iso.constData()), uInt(iso.size()))), 16)
            .rightJustified(8, '0');
    writeAll(dir.filePath("dats/dvd.xml"),
             "<?xml version=\"1.0\"?>\n<datafile><header><name>Test - DVD</name><version>1.0</version></header>\n"
             "<game name=\"Disc (Europe)\"><rom name=\"Disc (Europe).iso\" size=\"" +
                 QByteArray::number(iso.size()) + "\" crc=\"" + crc + "\" sha1=\"" + sha1 +
                 "\"/></game>\n</datafile>\n");

    const JobOptions options = optionsWith([&](JobOptions& o) {
        // The database entry holds a CRC32 and a SHA-1 but no MD5. The verdict therefore rests on
        // digests that were not selected, and these must not appear among the results.
        o.algorithms = {HashAlgorithm::md5};
        o.datPath = dir.filePath("dats");
        o.reports = {true, true, true};
        o.reportsTo = OutputPlace::fixedAt(dir.filePath("reports"));
    });
    const QStringList lines = runJob({ChdOperation::hash, {chd}, options}, QStringLiteral(TESSALY_ENGINE_PATH));

    const QString verified = "DAT: verified \"Disc (Europe)\" in \"Test - DVD (1.0)\": 1/1 tracks \u2014 success";
    EXPECT_TRUE(lines.contains(verified)) << lines.join('\n');
    const QStringList tracks = lines.filter(QRegularExpression("^Track 1 "));
    ASSERT_EQ(tracks.size(), 1) << lines.join('\n');
    EXPECT_TRUE(tracks[0].contains("MD5: ")) << tracks[0];
    EXPECT_FALSE(tracks[0].contains("SHA1") || tracks[0].contains("CRC32")) << "only the selected digests show";
    EXPECT_EQ(lines.last(), "Done.");

    const QDir reports(dir.filePath("reports"));
    // With a single CHD the reports are named after it, not after the job and its time.
    const QStringList text = fileLines(reports.filePath("Disc (Europe).hashes.txt"));
    QStringList shown; // as the output log shows them: a run of progress lines is its last one
    // Only neighbouring progress lines are merged: 10%, 50%, then a track line becomes 50% and the
    // track line. Progress that follows another line starts a new run.
    for (const QString& line : lines)
        if (line.startsWith("Progress: ") && !shown.isEmpty() && shown.last().startsWith("Progress: "))
            shown.last() = line;
        else
            shown << line;
    // The report is one unbroken stretch of the log from the "Processing:" line on. Its own length
    // sets how many lines are compared.
    EXPECT_EQ(text, shown.mid(shown.indexOf("Processing: " + chd), text.size()))
        << "the CHD's lines as shown, progress collapsed";
    EXPECT_TRUE(text.contains(verified));
    const auto json = nlohmann::json::parse(readAll(reports.filePath("Disc (Europe).hashes.json")).toStdString());
    EXPECT_EQ(json["dat"]["verdict"], "verified");
    // The SHA-1 was needed for the match, but the JSON leaves it out like the text does, because
    // only MD5 was selected.
    EXPECT_FALSE(json["tracks"][0].contains("sha1"));
    EXPECT_TRUE(readAll(reports.filePath("Disc (Europe).hashes.svg")).contains("Disc (Europe)"));
    for (const char* suffix : {".hashes.txt", ".hashes.json", ".hashes.svg"})
        EXPECT_TRUE(lines.contains("Report: " + reports.filePath(QString("Disc (Europe)") + suffix)))
            << "the job says where each report went: " << lines.join('\n');
}

TEST(JobWorkerFollowUp, TheLogLevelHidesLowerEngineMessagesButNeverTheJobsOwnLines) {
    // One input that sends four messages, parted by "|". The number is the level of each, from 0
    // for debug to 3 for error.
    const QString input = "log-at:0:debug line|log-at:1:info line|log-at:2:warning line|log-at:3:error line";
    const std::pair<LogLevel, QStringList> cases[] = {
        {LogLevel::debug, {"debug line", "info line", "warning line", "error line"}},
        {LogLevel::info, {"info line", "warning line", "error line"}},
        {LogLevel::warning, {"warning line", "error line"}},
        {LogLevel::error, {"error line"}},
        {LogLevel::none, {}},
    };
    for (const auto& [level, engineLines] : cases) {
        QTemporaryDir logs;
        const QStringList lines = runJob({ChdOperation::read, {input}, savingLogTo(logs.path(), level)});
        // The heading, the "Processing:" line and "Done." come from the job, so they are expected
        // at every level, even at none.
        const QStringList expected =
            QStringList{"Tessaly double-1 \u2014 read", "Processing: " + input} + engineLines + QStringList{"Done."};
        const QString saved = onlyFile(logs.path());
        QStringList shown = expected;
        // The line naming the log comes just before "Done." on screen. It is the one difference
        // between the shown log and the saved one.
        shown.insert(shown.size() - 1, "Log: " + saved);
        EXPECT_EQ(lines, shown) << int(level);
        EXPECT_EQ(fileLines(saved), expected)
            << int(level) << ": the saved log is the log as shown, but for its own name";
    }
}

TEST(JobWorkerFollowUp, TheJobLogIsSavedHoweverTheJobEnds) {
    struct Case {
        const char* name;
        QStringList inputs;
        int stopAfterInputs; // -1: never
        QString lastLine;
    };
    const Case cases[] = {
        {"done", {"log:first"}, -1, "Done."},
        {"failed", {"text:{\"success\":false,\"error\":\"bad header\"}"}, -1, "Completed with errors."},
        {"cancelled", {"log:first", "log:second"}, 1, "Cancelled by user."},
    };
    for (const Case& c : cases) {
        QTemporaryDir logs;
        // The stop check is called on the worker's thread, hence the atomic. The counter starts
        // anew for each case.
        std::atomic<int> checks = 0;
        const auto stop = [&checks, after = c.stopAfterInputs] {
            // With after = 1 the first check sees 0 and lets the job go on, and the second sees 1
            // and stops it, so only the first input runs. With -1 the left side is false and the
            // job is not stopped.
            return after >= 0 && checks++ >= after;
        };
        // The folder "new" does not exist yet, so the job has to make it before it can save the
        // log.
        const QStringList lines =
            runJob({ChdOperation::read, c.inputs, savingLogTo(logs.path() + "/new")}, TESSALY_DOUBLE_PATH, stop);
        const QString saved = onlyFile(logs.path() + "/new");
        ASSERT_FALSE(saved.isEmpty()) << c.name << ": one log in the folder, which the job made";
        EXPECT_TRUE(QRegularExpression("/tessaly_read_\\d{8}-\\d{6}\\.log$").match(saved).hasMatch()) << saved;
        const QStringList savedLines = fileLines(saved);
        ASSERT_FALSE(savedLines.isEmpty());
        // The closing line is in the file too, so the log is complete up to its end even after a
        // failure or a stop.
        EXPECT_EQ(savedLines.last(), c.lastLine) << c.name;
        EXPECT_EQ(savedLines.contains("second"), false) << c.name << ": nothing after the stop";
        EXPECT_TRUE(savedLines.startsWith(lines.first())) << c.name;
        // The job says where its log went, once the file is written (so not in the file itself).
        EXPECT_EQ(lines.contains("Log: " + saved), c.stopAfterInputs < 0) << c.name;
        EXPECT_FALSE(savedLines.contains("Log: " + saved)) << c.name;
    }

    QTemporaryDir logs;
    JobOptions notWanted = savingLogTo(logs.path());
    // The folder is still set, so the switch alone has to keep the log from being written.
    notWanted.saveLog = false;
    runJob({ChdOperation::read, {"log:first"}, notWanted});
    EXPECT_TRUE(QDir(logs.path()).isEmpty()) << "no log unless the settings ask for one";
}

TEST(JobWorkerFollowUp, ACreateJobOfTheDiscsOfOneTitleWritesTheirPlaylist) {
    QTemporaryDir dir;
    // Builds an input that makes the double report these outputs as created. No CHD is written:
    // the job knows the files only from the record, with the first output as output_path and all
    // of them in outputs.
    const auto made = [&dir](const QStringList& outputs) {
        nlohmann::json paths = nlohmann::json::array();
        for (const QString& output : outputs)
            paths.push_back(dir.filePath(output).toStdString());
        const nlohmann::json record = {{"success", true}, {"output_path", paths[0]}, {"outputs", paths}};
        return "text:" + QString::fromStdString(record.dump());
    };

    // Disc 2 is given before disc 1, yet the playlist must list them by disc number. Y.chd is
    // alone under its title and gets no playlist.
    const QStringList lines =
        runJob({ChdOperation::compress, {made({"X (Disc 2).chd"}), made({"X (Disc 1).chd"}), made({"Y.chd"})}, {}});
    EXPECT_EQ(lines.filter("Playlist: "), QStringList({"Playlist: " + dir.filePath("X.m3u")}));
    EXPECT_EQ(lines.last(), "Done.");
    EXPECT_EQ(readAll(dir.filePath("X.m3u")), "X (Disc 1).chd\nX (Disc 2).chd\n");

    // X.m3u is still there from the job above. An existing playlist is not overwritten, and the
    // job sends a warning instead.
    const QStringList again =
        runJob({ChdOperation::compress, {made({"X (Disc 1).chd"}), made({"X (Disc 2).chd"})}, {}});
    EXPECT_TRUE(again.contains("Warning: playlist " + dir.filePath("X.m3u") +
                               " not written: already exists; it was left as it is"))
        << again.join('\n');
    EXPECT_EQ(readAll(dir.filePath("X.m3u")), "X (Disc 1).chd\nX (Disc 2).chd\n");

    // An archive of a set comes with the engine's own playlist: the job adds none.
    const QStringList archive =
        runJob({ChdOperation::compress, {made({"Z (Disc 1).chd", "Z (Disc 2).chd", "Z.m3u"})}, {}});
    EXPECT_TRUE(archive.filter("Playlist: ").isEmpty()) << archive.join('\n');
    // The double only names Z.m3u in its record and does not write it, so a file here could only
    // have come from the job.
    EXPECT_FALSE(QFile::exists(dir.filePath("Z.m3u")));
}
