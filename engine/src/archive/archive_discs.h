#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaly {

class DiscArchive;
class JobControl;

// One disc inside an archive: its input member (a sheet or an ISO) and every member it needs, each with the
// path below a scratch folder where it is unpacked so that the sheet finds it.
struct ArchiveDisc {
    size_t input = 0;
    std::filesystem::path inputPath; // relative
    std::string stem;                // the input's file name without extension: the CHD's name
    std::map<size_t, std::filesystem::path> members;
    // Members found beside the input by name, as in a folder: ".img" and ".sub" of a CloneCD set, ".sbi".
    std::map<std::string, size_t> siblings;
    uint64_t bytes = 0;
};

// Finds the discs as a dropped folder would: each .cue, .gdi, .toc or .ccd sheet with the members it names
// (exactly, else ignoring case; "x.bin" may be packed as "x.bin.ecm") or that lie beside it by name, then each
// .iso, .nrg or hard-disk image that no sheet claims. Throws Error naming the member for sheets that do not
// parse, name a file missing from the archive or outside it; and when there is no disc, saying what there is.
class ArchiveDiscs {
public:
    // No disc a sheet describes needs more: 100 minutes of raw sectors, with room for WAVE headers.
    static constexpr uint64_t maxSheetDiscBytes = 2ull << 30;

    // `texts`: the contents of every sheet member (see sheets()).
    static std::vector<ArchiveDisc> find(const DiscArchive& archive, const std::map<size_t, std::string>& texts,
                                         JobControl& job);
    // The members that are sheets (.cue, .gdi, .toc, .ccd).
    static std::set<size_t> sheets(const DiscArchive& archive);
    // The sheets and the members a lone sheet may use (tracks and sidecars by their usual extensions), each at its
    // own path below a scratch folder: unpacked in one pass with the sheet, a solid archive is decompressed once.
    static std::map<size_t, std::filesystem::path> likelyTracks(const DiscArchive& archive, uint64_t& bytes);
};

} // namespace tessaly
