// Generates a disc database the size of the largest real ones (50,000 entries, about 60 MB of Logiqx XML, and the
// same in ClrMamePro text), then prints the time to load each, the memory the index holds, and the time to match
// one hashed disc against it.
//
//   dat_bench [folder] [entries] [load-only]      (default: /tmp/tessaly-dat-bench 50000)
#include "services/dat/dat_index.h"
#include "services/dat/dat_loader.h"
#include "services/dat/dat_matcher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

// A splitmix64 step. Adding the constant first keeps 0 from mapping to itself, and since the
// shifts and odd multipliers can each be undone, different inputs give different outputs.
quint64 mix(quint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Made-up digests of one track file, reproducible from the entry and track numbers.
struct TrackFile {
    // A multiple of 2352, the size of a raw CD sector.
    quint64 size;
    QByteArray sha1, md5, crc32;
};

TrackFile trackFile(int entry, int track) {
    // The track takes the low 8 bits and the entry the bits above, so no two pairs share a seed
    // while tracks stay below 256: entry 1, track 2 gives 258 before mixing.
    const quint64 seed = mix(quint64(entry) << 8 | quint64(track));
    const QByteArray key = QByteArray::number(seed);
    // The size is 1 to 300,000 whole sectors, so at most 705,600,000 bytes. SHA-1 and MD5 are
    // taken of the seed's decimal text, not of track data, which spares the benchmark from
    // producing any. The CRC is simply the seed's upper half, padded because number() drops
    // leading zeros.
    return {(1 + seed % 300000) * 2352, QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex(),
            QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex(),
            QByteArray::number(quint32(seed >> 32), 16).rightJustified(8, '0')};
}

// The pattern repeats every ten entries and adds up to 47 tracks, so 50,000 entries hold 235,000
// tracks plus one sheet each. The entry must not be negative, as it picks the table index.
int trackCount(int entry) {
    static const int counts[] = {1, 1, 2, 3, 4, 6, 10, 16, 1, 3};
    return counts[entry % 10];
}

// The entry number alone makes the name unique; the disc number just cycles through 1 to 3. Entry
// 4 becomes "Benchmark Game 4 (USA) (Disc 2)".
QByteArray gameName(int entry) {
    return "Benchmark Game " + QByteArray::number(entry) + " (USA) (Disc " + QByteArray::number(entry % 3 + 1) + ")";
}

// A lone track gets no number. Otherwise the width follows the disc's track count, not the track's
// own number: track 3 is "(Track 3)" on a disc of six and "(Track 03)" on a disc of sixteen.
QByteArray trackName(const QByteArray& base, int track, int tracks) {
    if (tracks == 1)
        return base + ".bin";
    return base + " (Track " +
           (tracks >= 10 ? QByteArray::number(track).rightJustified(2, '0') : QByteArray::number(track)) + ").bin";
}

// The redump-style sheet of an entry, with its track files named after `base`.
QByteArray sheet(const QByteArray& base, int entry) {
    const int tracks = trackCount(entry);
    QByteArray text;
    for (int t = 1; t <= tracks; ++t) {
        text += "FILE \"" + trackName(base, t, tracks) + "\" BINARY\r\n";
        // Track numbers in the sheet have two digits whatever the track count, unlike those in the
        // file names.
        text += "  TRACK " + QByteArray::number(t).rightJustified(2, '0') + (t == 1 ? " MODE2/2352\r\n" : " AUDIO\r\n");
        // Tracks after the first carry a two-second pregap inside their own file. Line ends are
        // CRLF throughout, and they matter because generate() hashes these exact bytes.
        text += t == 1 ? "    INDEX 01 00:00:00\r\n" : "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n";
    }
    return text;
}

// Padding restores the leading zeros that number() drops, so a CRC of 0x1a2b is written as
// 00001a2b.
QByteArray crcHex(const QByteArray& bytes) {
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    return QByteArray::number(quint32(crc), 16).rightJustified(8, '0');
}

// Writes both formats in one pass over the entries, so that they describe the same files and their
// load times can be compared. Opening truncates, so a file left from an earlier run is replaced.
void generate(const QString& xmlPath, const QString& cmpPath, int entries) {
    QFile xml(xmlPath), cmp(cmpPath);
    if (!xml.open(QIODevice::WriteOnly) || !cmp.open(QIODevice::WriteOnly))
        qFatal("cannot write the benchmark DATs");
    xml.write(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
        "\"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile>\n\t<header>\n\t\t<name>Benchmark - Disc</name>\n"
        "\t\t<description>Benchmark - Disc</description>\n\t\t<version>2026-12-01</version>\n\t</header>\n");
    cmp.write("clrmamepro (\n\tname \"Benchmark - Disc\"\n\tversion \"2026-12-01\"\n)\n\n");
    for (int e = 0; e < entries; ++e) {
        const QByteArray name = gameName(e);
        QByteArray x = "\t<game name=\"" + name + "\">\n\t\t<category>Games</category>\n\t\t<description>" + name +
                       "</description>\n";
        QByteArray c = "game (\n\tname \"" + name + "\"\n\tdescription \"" + name + "\"\n";
        const int tracks = trackCount(e);
        // Appends one file to both texts at once; x and c are captured by reference and belong to
        // the current entry.
        const auto addRom = [&](const QByteArray& file, quint64 size, const QByteArray& crc, const QByteArray& md5,
                                const QByteArray& sha1) {
            x += "\t\t<rom name=\"" + file + "\" size=\"" + QByteArray::number(size) + "\" crc=\"" + crc + "\" md5=\"" +
                 md5 + "\" sha1=\"" + sha1 + "\"/>\n";
            c += "\trom ( name \"" + file + "\" size " + QByteArray::number(size) + " crc " + crc + " md5 " + md5 +
                 " sha1 " + sha1 + " )\n";
        };
        for (int t = 1; t <= tracks; ++t) {
            const TrackFile f = trackFile(e, t);
            addRom(trackName(name, t, tracks), f.size, f.crc32, f.md5, f.sha1);
        }
        // Unlike the tracks, the sheet is hashed from its real bytes, with the entry's own name in
        // its FILE lines. record() builds the same sheet under another name, so the two differ in
        // nothing but the names.
        const QByteArray cue = sheet(name, e);
        addRom(name + ".cue", quint64(cue.size()), crcHex(cue),
               QCryptographicHash::hash(cue, QCryptographicHash::Md5).toHex(),
               QCryptographicHash::hash(cue, QCryptographicHash::Sha1).toHex());
        // Flushing the text entry by entry keeps just one entry's text in x and c, however large
        // the files grow.
        xml.write(x + "\t</game>\n");
        cmp.write(c + ")\n\n");
    }
    xml.write("</datafile>\n");
}

// A hash record as the engine gives it for entry `e`, under another file name; `damage` changes one track.
DatMatcher::Disc record(int e, bool damage) {
    DatMatcher::Disc disc;
    const int count = trackCount(e);
    for (int t = 1; t <= count; ++t) {
        const TrackFile f = trackFile(e, t);
        // Damage replaces the SHA-1 of the last track and leaves its size and CRC as they were. On
        // a single-track disc that is the only track.
        const bool changed = damage && t == count;
        disc.tracks.push_back({quint64(f.size), QString::fromLatin1(f.crc32),
                               QString::fromLatin1(changed ? QByteArray(40, 'f') : f.sha1)});
    }
    disc.redumpCue = sheet("renamed", e).toStdString();
    return disc;
}

struct Usage {
    double cpuSeconds;
    long peakKiB;
};

// CPU time is user plus system time of the whole process. The peak is in KiB on Linux and covers
// the process's life, so it never goes down: a later load that needs less than an earlier one
// shows a growth of 0.
Usage usage() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return {double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6,
            r.ru_maxrss};
}

void load(const QString& path, const char* format) {
    const Usage before = usage();
    QElapsedTimer wall;
    wall.start();
    const DatSet set = DatLoader::load(path);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    // Taken while the set is still alive, and before any printing, so the figures cover the load
    // alone.
    const Usage after = usage();
    std::printf("%-10s %6.1f MB  load %.3f s wall, %.3f s CPU  entries %u  index %.1f MB  peak RSS %.1f MB "
                "(+%.1f MB)%s\n",
                format, double(QFileInfo(path).size()) / 1e6, seconds, after.cpuSeconds - before.cpuSeconds,
                set.index->gameCount(), double(set.index->memoryBytes()) / 1e6, double(after.peakKiB) / 1024,
                double(after.peakKiB - before.peakKiB) / 1024, set.warnings.isEmpty() ? "" : "  WARNINGS");
    for (const QString& warning : set.warnings)
        std::printf("  %s\n", qPrintable(warning));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tessaly-dat-bench");
    const int entries = argc > 2 ? std::atoi(argv[2]) : 50000;
    QDir().mkpath(folder);
    const QString xmlPath = folder + "/bench.xml", cmpPath = folder + "/bench-cmp.dat";
    // Files already in the folder are used as they are, whatever entry count is given, so
    // measuring another count takes another folder.
    if (!QFile::exists(xmlPath) || !QFile::exists(cmpPath)) {
        std::printf("generating %d entries in %s\n", entries, qPrintable(folder));
        generate(xmlPath, cmpPath, entries);
    }
    load(xmlPath, "Logiqx");
    if (argc > 3 && std::strcmp(argv[3], "load-only") == 0) // for profiling the XML reader
        return 0;
    load(cmpPath, "ClrMamePro");

    // The sets made by load() are gone when it returns, so matching needs one of its own, loaded
    // outside the timing.
    const DatSet set = DatLoader::load(xmlPath);
    std::vector<DatMatcher::Disc> records;
    const int discs = 20000;
    for (int i = 0; i < discs; ++i) {
        const int e = int(mix(quint64(i)) % quint64(entries * 5 / 4)); // a fifth are in no entry
        // With 50,000 entries e runs up to 62,499; one of 50,000 or more is moved up by another
        // 50,000, well clear of the DAT. Every seventh record is damaged, 2,858 of the 20,000,
        // whether or not its entry exists.
        records.push_back(record(e < entries ? e : e + entries, i % 7 == 0));
    }
    int outcomes[3] = {}, sheetsMatch = 0;
    QElapsedTimer wall;
    wall.start();
    // All records were built beforehand, so the clocks cover matching and counting only.
    const Usage before = usage();
    for (const DatMatcher::Disc& r : records) {
        const DatVerdict verdict = DatMatcher::match(*set.index, r, QStringLiteral("/discs/renamed.chd"));
        // The outcome's numeric value is the index, so the printed labels rely on the enum running
        // verified, mismatch, no match from 0.
        ++outcomes[int(verdict.outcome)];
        sheetsMatch += verdict.sheet == DatVerdict::Sheet::Matches ? 1 : 0;
    }
    const double cpu = usage().cpuSeconds - before.cpuSeconds;
    std::printf("match      %d discs: %.1f us per disc wall, %.1f us CPU  (verified %d, sheet matches %d, "
                "mismatch %d, no match %d)\n",
                discs, double(wall.nsecsElapsed()) / 1e3 / discs, cpu * 1e6 / discs, outcomes[0], sheetsMatch,
                outcomes[1], outcomes[2]);
    return 0;
}
