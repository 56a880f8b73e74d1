// A job of 3,000 hashed CHDs against a disc database of 50,000 entries: prints the time to audit the job, to
// compose its audit files and its one hash report, and their sizes.
//
//   audit_bench [entries] [chds]      (default: 50000 3000)
#include "services/dat/dat_audit.h"
#include "services/dat/dat_index.h"
#include "services/files/dat_audit_report.h"
#include "services/files/hash_job_report.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// The number keeps the names distinct, and the disc cycles from 1 to 3: entry 7 is "Benchmark Game
// 7 (USA) (Disc 2)". The index and the verdicts both take their names from here, so they agree.
QString gameName(int entry) {
    return QStringLiteral("Benchmark Game %1 (USA) (Disc %2)").arg(entry).arg(entry % 3 + 1);
}

// Fills in a verdict by hand, without any matching. The database and file repeat what main()
// registers in the index, and a mismatch has one of its two tracks matched.
DatVerdict verdictOf(int entry, bool verified) {
    DatVerdict verdict;
    verdict.outcome = verified ? DatVerdict::Outcome::Verified : DatVerdict::Outcome::Mismatch;
    verdict.entry = gameName(entry);
    verdict.database = QStringLiteral("Benchmark (1)");
    verdict.datFile = QStringLiteral("/dats/bench.dat");
    verdict.databases = 1;
    verdict.tracks = verdict.entryTracks = 2;
    verdict.matchedTracks = verified ? 2 : 1;
    return verdict;
}

// Builds a report for two tracks without reading or hashing a file. Each digest is the same 40
// characters whatever its key, so the printed sizes describe this synthetic job. The verdict's
// lines come last, after those of the tracks.
HashReport reportOf(const QString& path, const DatVerdict& verdict) {
    HashReport report{path, QStringLiteral("CD-ROM"), {}, {QStringLiteral("Processing: ") + path}, verdict, {}};
    for (int track = 1; track <= 2; ++track) {
        report.tracks.append({track, QStringLiteral("MODE1/2352"), 2352u * 1000, {}});
        for (const char* key : {"sha1", "md5", "crc32"})
            report.tracks.back().digests.append({QString::fromLatin1(key), QString(40, QLatin1Char('a'))});
        report.lines << QStringLiteral("Track %1 SHA1: %2").arg(track).arg(QString(40, QLatin1Char('a')));
    }
    report.lines << verdict.lines();
    return report;
}

double ms(const QElapsedTimer& timer) {
    // Works from nanoseconds to keep fractions of a millisecond, which elapsed() would drop.
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi() turns text that is no number into 0. With 0 CHDs the job loop below does not run, so
    // its division by chds is never reached.
    const int entries = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int chds = argc > 2 ? std::atoi(argv[2]) : 3000;

    DatIndex index;
    index.addDatabase(QStringLiteral("/dats/bench.dat"));
    index.setDatabaseHeader(QStringLiteral("Benchmark"), QStringLiteral("1"));
    // Each game is opened, given one ROM and closed before the next; finish() follows the last
    // one, ahead of the summary that reads the index.
    for (int entry = 0; entry < entries; ++entry) {
        const QString name = gameName(entry);
        index.beginGame(name);
        index.addRom(name + QStringLiteral(" (Track 1).bin"), {quint64(2352), quint32(entry), std::nullopt});
        index.endGame();
    }
    index.finish();

    DatAudit audit;
    HashJobReport job({true, true, false});
    for (int chd = 0; chd < chds; ++chd) {
        const QString path = QStringLiteral("/discs/disc%1.chd").arg(chd);
        // With the defaults the step is 50000 / 3000 = 16, so CHD 5 names entry 80 and the last
        // one entry 47984. Rounding down keeps the number below entries; with fewer entries than
        // CHDs the step is 0 and all verdicts name entry 0. Every tenth CHD, starting with the
        // first, is a mismatch: 300 of 3000.
        const DatVerdict verdict = verdictOf(chd * (entries / chds), chd % 10 != 0);
        audit.add(path, verdict);
        job.add(reportOf(path, verdict));
    }

    // Started only now, so building the index and the reports is not counted. Each restart()
    // begins a new span: the audit, its two files, then the job's two outputs.
    QElapsedTimer timer;
    timer.start();
    const DatAudit::Summary summary = audit.summary(index);
    const double auditMs = ms(timer);
    timer.restart();
    const QByteArray json = DatAuditReport::json(audit, summary, QDateTime::currentDateTime());
    const QByteArray csv = DatAuditReport::csv(audit, summary);
    const double filesMs = ms(timer);
    timer.restart();
    const QByteArray text = job.text();
    const QByteArray jobJson = job.json(QDateTime::currentDateTime());
    const double jobMs = ms(timer);

    // Printing waits until all three spans are measured, which keeps console output out of the
    // times.
    std::printf("%d entries, %d CHDs\n", entries, chds);
    for (const QString& line : summary.lines())
        std::printf("  %s\n", qPrintable(line));
    std::printf("audit:            %8.1f ms\n", auditMs);
    std::printf("audit json + csv: %8.1f ms (%lld + %lld bytes)\n", filesMs, qlonglong(json.size()),
                qlonglong(csv.size()));
    std::printf("job text + json:  %8.1f ms (%lld + %lld bytes)\n", jobMs, qlonglong(text.size()),
                qlonglong(jobJson.size()));
    return 0;
}
