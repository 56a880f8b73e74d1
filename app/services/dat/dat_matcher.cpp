#include "services/dat/dat_matcher.h"

#include "services/dat/dat_field_text.h"
#include "services/dat/dat_index.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <optional>

namespace {

std::vector<DatIndex::Digests> discTracks(const DatMatcher::Disc& disc) {
    std::vector<DatIndex::Digests> tracks;
    for (const DatMatcher::Disc::Track& track : disc.tracks) {
        DatIndex::Digests digests;
        digests.size = track.size;
        digests.crc32 = DatFieldText::crc32(track.crc32);
        digests.sha1 = DatFieldText::sha1(track.sha1);
        tracks.push_back(digests);
    }
    return tracks;
}

bool same(const DatIndex::Digests& track, const DatIndex::Rom& rom) {
    if (rom.hasSha1 && track.sha1)
        return *track.sha1 == rom.sha1;
    return rom.hasCrc32 && rom.hasSize && track.crc32 && track.size && *track.crc32 == rom.crc32 &&
           *track.size == rom.size;
}

QString sha1Text(const DatIndex::Sha1& sha1) {
    return QStringLiteral("SHA1 ") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sha1.data()), qsizetype(sha1.size())).toHex());
}

QString crc32Text(std::optional<quint32> crc32, std::optional<quint64> size) {
    QString text = crc32 ? QStringLiteral("CRC32 %1").arg(*crc32, 8, 16, QLatin1Char('0')) : QStringLiteral("no CRC32");
    if (size)
        text += QStringLiteral(", %1 bytes").arg(*size);
    return text;
}

// The pair of texts that shows why a track is not the entry's file, in the digest the DAT gives.
DatVerdict::Difference difference(int track, const DatIndex::Digests& disc, const DatIndex::Rom& rom) {
    if (rom.hasSha1 && disc.sha1)
        return {track, sha1Text(rom.sha1), sha1Text(*disc.sha1)};
    if (rom.hasCrc32)
        return {track, crc32Text(rom.crc32, rom.hasSize ? std::optional(rom.size) : std::nullopt),
                crc32Text(disc.crc32, disc.size)};
    return {track, QStringLiteral("no digest in the DAT"),
            disc.sha1 ? sha1Text(*disc.sha1) : crc32Text(disc.crc32, disc.size)};
}

bool isTrackFile(const DatIndex& index, quint32 rom) {
    static const QStringView sideFiles[] = {u".cue", u".gdi", u".ccd", u".sub", u".toc", u".m3u", u".txt"};
    return std::none_of(std::begin(sideFiles), std::end(sideFiles),
                        [&](QStringView suffix) { return index.romNameEndsWith(rom, suffix); });
}

struct Entry {
    std::vector<quint32> trackFiles;
    std::optional<quint32> sheet; // the one .cue file, when there is exactly one
};

Entry entryOf(const DatIndex& index, quint32 game) {
    Entry entry;
    int sheets = 0;
    const DatIndex::Game& g = index.game(game);
    for (quint32 rom = g.firstRom; rom < g.firstRom + g.romCount; ++rom) {
        if (isTrackFile(index, rom))
            entry.trackFiles.push_back(rom);
        else if (index.romNameEndsWith(rom, u".cue") && ++sheets == 1)
            entry.sheet = rom;
    }
    if (sheets > 1)
        entry.sheet.reset();
    return entry;
}

// Some file of the entry holds the data of some track.
bool holdsAny(const DatIndex& index, quint32 game, const std::vector<DatIndex::Digests>& tracks) {
    const DatIndex::Game& g = index.game(game);
    for (quint32 rom = g.firstRom; rom < g.firstRom + g.romCount; ++rom)
        for (const DatIndex::Digests& track : tracks)
            if (same(track, index.rom(rom)))
                return true;
    return false;
}

// Every track equals the entry's track file in its place, and the entry has no other: checked track by track, so
// that an entry that differs early costs little.
bool fullMatch(const DatIndex& index, quint32 game, const std::vector<DatIndex::Digests>& tracks) {
    const DatIndex::Game& g = index.game(game);
    size_t next = 0;
    for (quint32 rom = g.firstRom; rom < g.firstRom + g.romCount; ++rom) {
        if (!isTrackFile(index, rom))
            continue;
        if (next == tracks.size() || !same(tracks[next], index.rom(rom)))
            return false;
        ++next;
    }
    return next == tracks.size() && !tracks.empty();
}

// Visits the roms holding the track's data, found by SHA-1 or, for roms without one, by CRC32 and size, until
// `visit` returns false; false when it did.
template <typename Visit> bool forRomsLike(const DatIndex& index, const DatIndex::Digests& track, Visit visit) {
    if (track.sha1)
        for (quint32 rom : index.romsWithSha1(*track.sha1))
            if (!visit(rom))
                return false;
    if (track.crc32 && track.size)
        for (quint32 rom : index.romsWithCrc32(*track.crc32, *track.size))
            if ((!index.rom(rom).hasSha1 || !track.sha1) && !visit(rom))
                return false;
    return true;
}

// How many roms may hold the track's data, without walking them.
size_t romsLike(const DatIndex& index, const DatIndex::Digests& track) {
    size_t count = track.sha1 ? index.romsWithSha1(*track.sha1).size() : 0;
    if (track.crc32 && track.size)
        count += index.romsWithCrc32(*track.crc32, *track.size).size();
    return count;
}

// The record's sheet with the entry's file names put into its FILE lines, in order; empty when the counts differ.
QByteArray sheetWithNames(const std::string& sheet, const DatIndex& index, const std::vector<quint32>& files) {
    QByteArray out;
    size_t next = 0;
    for (size_t pos = 0; pos < sheet.size();) {
        const size_t end = std::min(sheet.find('\n', pos), sheet.size() - 1) + 1;
        const std::string_view line(sheet.data() + pos, end - pos);
        if (line.starts_with("FILE \"") && line.rfind('"') > 5) {
            if (next == files.size())
                return {};
            out += "FILE \"" + index.romName(files[next++]).toUtf8();
            out.append(line.substr(line.rfind('"')));
        } else {
            out.append(line);
        }
        pos = end;
    }
    return next == files.size() ? out : QByteArray();
}

DatVerdict::Sheet compareSheet(const DatIndex& index, const std::string& redumpCue, const Entry& entry) {
    if (!entry.sheet || redumpCue.empty())
        return DatVerdict::Sheet::NotCompared;
    const QByteArray sheet = sheetWithNames(redumpCue, index, entry.trackFiles);
    const DatIndex::Rom& rom = index.rom(*entry.sheet);
    if (sheet.isEmpty() || (!rom.hasSha1 && !rom.hasCrc32))
        return DatVerdict::Sheet::NotCompared;
    DatIndex::Digests digests;
    digests.size = quint64(sheet.size());
    digests.crc32 = quint32(crc32(0, reinterpret_cast<const Bytef*>(sheet.constData()), uInt(sheet.size())));
    const QByteArray sha1 = QCryptographicHash::hash(sheet, QCryptographicHash::Sha1);
    digests.sha1.emplace();
    std::copy(sha1.begin(), sha1.end(), digests.sha1->begin());
    return same(digests, rom) ? DatVerdict::Sheet::Matches : DatVerdict::Sheet::Differs;
}

QString databaseTitle(const DatIndex::Database& database) {
    if (database.name.isEmpty())
        return QFileInfo(database.file).fileName();
    return database.version.isEmpty() ? database.name : database.name + QStringLiteral(" (") + database.version + ')';
}

// How well an entry fits the disc; a greater rank fits better, the fields compared in order.
struct Rank {
    bool full = false;       // every track equals the entry's track file in its place
    bool identified = false; // named like the CHD, or named by a track that only its name's entries hold
    int matched = 0;         // tracks equal to the entry's track file in their place
    bool sameCount = false;  // as many tracks as the entry has track files
    bool named = false;      // named like the CHD
    auto operator<=>(const Rank&) const = default;
};

} // namespace

DatVerdict DatMatcher::match(const DatIndex& index, const Disc& disc, const QString& chdPath) {
    DatVerdict verdict;
    verdict.databases = int(index.databaseCount());
    if (verdict.databases == 1)
        verdict.database = databaseTitle(index.database(0));
    const std::vector<DatIndex::Digests> tracks = discTracks(disc);
    verdict.tracks = int(tracks.size());
    const QString chdName = QFileInfo(chdPath).completeBaseName();

    // Per track the one entry name its data identifies, if any: the walk over the roms holding a track stops at a
    // second name, so a track that thousands of entries share (a silent audio track, say) costs little.
    std::vector<QStringView> identifies(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        const bool unique = forRomsLike(index, tracks[i], [&](quint32 rom) {
            const QStringView name = index.gameName(index.rom(rom).game);
            if (identifies[i].isNull())
                identifies[i] = name;
            return identifies[i] == name;
        });
        if (!unique || identifies[i].isEmpty())
            identifies[i] = QStringView();
    }
    // The identified entries: those named like the CHD, and those of a name a track identifies that hold a track.
    std::vector<quint32> candidates;
    for (quint32 game : index.gamesNamed(chdName))
        candidates.push_back(game);
    for (const QStringView name : identifies)
        if (!name.isNull())
            for (quint32 game : index.gamesNamed(name))
                if (holdsAny(index, game, tracks))
                    candidates.push_back(game);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // The best of the identified entries (a full match first, then the most tracks in place); ties keep the
    // earlier entry, in DAT order.
    std::optional<Rank> bestRank;
    quint32 best = 0;
    Entry bestEntry;
    const auto consider = [&](quint32 game, Entry entry, bool identified) {
        int matched = 0;
        for (size_t i = 0; i < std::min(tracks.size(), entry.trackFiles.size()); ++i)
            matched += same(tracks[i], index.rom(entry.trackFiles[i])) ? 1 : 0;
        const bool sameCount = entry.trackFiles.size() == tracks.size();
        const bool full = sameCount && matched == int(tracks.size()) && !tracks.empty();
        const Rank rank{full, identified, matched, sameCount, index.gameName(game) == chdName};
        if (!bestRank || rank > *bestRank) {
            bestRank = rank;
            best = game;
            bestEntry = std::move(entry);
        }
    };
    for (quint32 game : candidates)
        consider(game, entryOf(index, game), true);

    // Else a full match among the entries no name identifies: they all hold the track that the fewest entries hold,
    // and the first in DAT order wins.
    if ((!bestRank || !bestRank->full) && !tracks.empty()) {
        size_t rarest = 0;
        for (size_t i = 1; i < tracks.size(); ++i)
            if (romsLike(index, tracks[i]) < romsLike(index, tracks[rarest]))
                rarest = i;
        std::vector<quint32> holders;
        forRomsLike(index, tracks[rarest], [&](quint32 rom) {
            holders.push_back(index.rom(rom).game);
            return true;
        });
        std::sort(holders.begin(), holders.end());
        holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
        for (quint32 game : holders)
            if (fullMatch(index, game, tracks)) {
                consider(game, entryOf(index, game), false);
                break;
            }
    }
    if (!bestRank || !(bestRank->full || bestRank->identified))
        return verdict;

    const DatIndex::Game& game = index.game(best);
    verdict.outcome = bestRank->full ? DatVerdict::Outcome::Verified : DatVerdict::Outcome::Mismatch;
    verdict.entry = index.gameName(best).toString();
    verdict.database = databaseTitle(index.database(game.database));
    verdict.datFile = index.database(game.database).file;
    verdict.entryTracks = int(bestEntry.trackFiles.size());
    verdict.matchedTracks = bestRank->matched;
    for (size_t i = 0; i < std::min(tracks.size(), bestEntry.trackFiles.size()); ++i) {
        const DatIndex::Rom& rom = index.rom(bestEntry.trackFiles[i]);
        if (!same(tracks[i], rom))
            verdict.differences.push_back(difference(int(i + 1), tracks[i], rom));
    }
    if (verdict.entryTracks == verdict.tracks)
        verdict.sheet = compareSheet(index, disc.redumpCue, bestEntry);
    return verdict;
}
