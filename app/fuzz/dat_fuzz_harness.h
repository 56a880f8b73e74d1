#pragma once

// What the disc-database fuzzer does with one input, shared with the test that replays every crash ever found.
#include "services/dat/clrmamepro_dat_reader.h"
#include "services/dat/dat_index.h"
#include "services/dat/dat_matcher.h"
#include "services/dat/logiqx_dat_reader.h"
#include "services/dat/logiqx_file_reader.h"

#include <QBuffer>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace tessaly::fuzz {

// Everything an index holds, for comparing two readings.
inline QString indexText(const DatIndex& index) {
    QString text;
    for (quint32 d = 0; d < index.databaseCount(); ++d)
        text += index.database(d).name + QLatin1Char('/') + index.database(d).version + QLatin1Char('\n');
    for (quint32 g = 0; g < index.gameCount(); ++g) {
        const DatIndex::Game& game = index.game(g);
        text += index.gameName(g).toString() + QLatin1Char('\n');
        for (quint32 r = game.firstRom; r < game.firstRom + game.romCount; ++r) {
            const DatIndex::Rom& rom = index.rom(r);
            text += index.romName(r) + QStringLiteral(" %1 %2 %3 ").arg(rom.size).arg(rom.crc32).arg(rom.hasSha1) +
                    QLatin1Char('\n');
        }
    }
    return text;
}

// A file read in halves on two threads must read exactly as when read whole: same entries, same first problem.
inline void logiqxHalvesReadAsWhole(const QByteArray& bytes) {
    const int fd = memfd_create("dat", 0);
    if (fd < 0)
        return;
    if (bytes.isEmpty() || write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size())) {
        const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
        DatIndex whole, halves;
        whole.addDatabase(path);
        halves.addDatabase(path);
        const auto wholeProblem = LogiqxFileReader::read(path, whole, {}, qint64(1) << 40);
        const auto halvesProblem = LogiqxFileReader::read(path, halves, {}, 0);
        const bool sameProblem = wholeProblem.has_value() == halvesProblem.has_value() &&
                                 (!wholeProblem || (wholeProblem->line == halvesProblem->line &&
                                                    wholeProblem->reason == halvesProblem->reason));
        if (!sameProblem || indexText(whole) != indexText(halves))
            std::abort();
    }
    close(fd);
}

// Reads the bytes as both DAT formats into one index, then matches a few records made from what was read, so that
// every lookup, the sheet rewrite and the verdict lines run over hostile entries.
inline void datReaders(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DatIndex index;
    index.addDatabase(QStringLiteral("fuzz.xml"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    LogiqxDatReader::read(buffer, index);
    index.addDatabase(QStringLiteral("fuzz.dat"));
    ClrMameProDatReader::read(bytes, index);
    index.finish();
    logiqxHalvesReadAsWhole(bytes);

    const quint32 games = std::min<quint32>(index.gameCount(), 8);
    for (quint32 g = 0; g < games; ++g) {
        const DatIndex::Game& game = index.game(g);
        DatMatcher::Disc disc;
        for (quint32 r = game.firstRom; r < game.firstRom + std::min<quint32>(game.romCount, 4); ++r) {
            const DatIndex::Rom& rom = index.rom(r);
            const QByteArray sha1(reinterpret_cast<const char*>(rom.sha1.data()), 20);
            disc.tracks.push_back({rom.size,
                                   QString::fromLatin1(QByteArray::number(rom.crc32, 16).rightJustified(8, '0')),
                                   QString::fromLatin1(sha1.toHex())});
            disc.redumpCue += "FILE \"" + index.romName(r).toStdString() + "\" BINARY\r\n  TRACK 01 AUDIO\r\n";
        }
        const QString chd = QStringLiteral("/discs/") + index.gameName(g).toString() + QStringLiteral(".chd");
        (void)DatMatcher::match(index, disc, chd).lines();
    }
}

} // namespace tessaly::fuzz
