// Fills a verified-files database with the records of a collection of small files (three tracks each, SHA-1,
// CRC32 and MD5, and a verdict), then times a re-audit as a hash job starts it: a fresh instance is opened, and
// for each file its stamp is read and its record and verdict looked up. Prints milliseconds per phase.

#include "services/collection/verified_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds a record whose values depend only on the file number. The digests are padded text, not
// real hashes: file 12, track 3 has a SHA-1 of "12.3" followed by 36 zeros.
HashRecord recordOf(int file) {
    HashRecord record{QStringLiteral("CD-ROM"), {}, QStringLiteral("FILE \"disc.bin\" BINARY\n")};
    for (int n = 1; n <= 3; ++n) {
        HashTrack track{n, QStringLiteral("MODE1/2352"), quint64(n) * 2352 * 1000, {}};
        const QString seed = QStringLiteral("%1.%2").arg(file).arg(n);
        track.digests.insert(HashAlgorithm::sha1, seed.leftJustified(40, QLatin1Char('0')));
        track.digests.insert(HashAlgorithm::md5, seed.leftJustified(32, QLatin1Char('0')));
        // leftJustified() pads but does not cut, so left() is what holds the value to 8 characters
        // for very large file numbers.
        track.digests.insert(HashAlgorithm::crc32, seed.leftJustified(8, QLatin1Char('0')).left(8));
        record.tracks.append(track);
    }
    return record;
}

double msSince(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

void run(int count) {
    QTemporaryDir dir;
    const QString db = dir.filePath("verified_files.sqlite");
    QStringList paths;
    for (int n = 0; n < count; ++n) {
        paths << dir.filePath(QStringLiteral("games/Game %1 (USA).chd").arg(n, 5, 10, QLatin1Char('0')));
        // All files share one folder, so creating it for the first is enough.
        if (n == 0)
            QDir().mkpath(QFileInfo(paths[0]).path());
        QFile file(paths.last());
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Three bytes will do, because the digests come from recordOf() and not from the content.
        // The QFile closes at the end of each pass, before any stamp is taken.
        file.write("chd");
    }
    QFile datFile(dir.filePath("redump.dat"));
    if (!datFile.open(QIODevice::WriteOnly))
        return;
    datFile.write("<datafile/>");
    // Closing flushes the text, so that datKey(), which gets only the path, finds the finished
    // file.
    datFile.close();

    QElapsedTimer timer;
    timer.start();
    const QString datKey = VerifiedFiles::datKey({datFile.fileName()});
    const double keyMs = msSince(timer);
    timer.start();
    {
        // The inner scope destroys this instance before the fill time is read, so whatever its
        // destructor does is counted there and the audit below cannot profit from its state.
        VerifiedFiles files(db);
        files.open();
        for (int n = 0; n < count; ++n) {
            // The stamp is dereferenced unchecked because the file was created just above.
            files.remember(paths[n], *VerifiedFiles::stampOf(paths[n]), recordOf(n));
            files.rememberVerdict(paths[n], datKey,
                                  {DatVerdict::Outcome::Verified, QFileInfo(paths[n]).baseName(),
                                   QStringLiteral("Sony - PlayStation (2026-12-01)")});
        }
    }
    const double fillMs = msSince(timer);

    timer.start();
    VerifiedFiles files(db);
    files.open();
    const double openMs = msSince(timer);
    int records = 0, verdicts = 0;
    timer.start();
    for (const QString& path : paths) {
        // Asks for all three algorithms that recordOf() stored. Both counters should reach the
        // file count; a lower figure means that part of the time went on misses.
        if (files.lookup(path, {HashAlgorithm::sha1, HashAlgorithm::crc32, HashAlgorithm::md5}))
            ++records;
        if (files.verdict(path, datKey))
            ++verdicts;
    }
    const double auditMs = msSince(timer);

    std::printf("%d files: database %lld KiB\n", count, static_cast<long long>(QFileInfo(db).size() / 1024));
    std::printf("  fill (record + verdict per file, written in batches of %d): %.1f ms\n", VerifiedFiles::batchSize,
                fillMs);
    std::printf("  open fresh (settings, schema check, quick check): %.1f ms\n", openMs);
    std::printf("  re-audit (stat + lookup + verdict per file): %.1f ms, %d records, %d verdicts found\n", auditMs,
                records, verdicts);
    std::printf("  open + re-audit: %.1f ms; DAT key: %.3f ms\n", openMs + auditMs, keyMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The second run has ten times the files, so a phase whose cost per file is constant should
    // take about ten times as long.
    for (int count : {1000, 10000})
        run(count);
    return 0;
}
