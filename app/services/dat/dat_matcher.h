#pragma once

#include "services/dat/dat_verdict.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class DatIndex;

// Checks one hash record against the disc databases. A disc matches an entry when each track equals the entry's
// track file at the same place (by SHA-1, or by CRC32 and size where the DAT has no SHA-1); an entry's track
// files are its files other than sheets and side files (.cue, .gdi, .ccd, .sub, .toc, .m3u, .txt), in DAT order.
// A DVD or other single-image CHD thus matches a one-file entry. When the tracks match and the entry lists one
// .cue, the record's redump sheet, with the entry's track file names put into its FILE lines, is compared too.
//
// Without a full match, the entry reported as differing is the one that shares the most tracks with the disc
// among those identified by a track no entry of another name has, or else the entry named like the CHD.
class DatMatcher {
public:
    // What the matcher reads of one hashed disc: per track, in order, its size and digests (hexadecimal; empty when
    // not computed), and for a CD the sheet a split redump-style extract writes.
    struct Disc {
        struct Track {
            std::optional<quint64> size;
            QString crc32;
            QString sha1;
        };
        std::vector<Track> tracks;
        std::string redumpCue;
    };

    // Cheap: a few binary searches per track. Safe to call from several threads on one index.
    static DatVerdict match(const DatIndex& index, const Disc& disc, const QString& chdPath);
};
