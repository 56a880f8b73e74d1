/*
 * Builds GDI text and the names of track files. write starts at LBA 0 and keeps a running sum, so
 * tracks must be in disc order and the files list needs a name for each.
 */
#include "sheets/gdi_writer.h"

#include <cstdio>

namespace tessaly {

std::string GdiWriter::trackFileName(const std::string& base, const CdTrack& track) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", track.number);
    return base + number + (track.isAudio() ? ".raw" : ".bin");
}

std::string GdiWriter::write(const CdToc& toc, const std::vector<std::string>& files) {
    const auto& tracks = toc.tracks();
    std::string out = std::to_string(tracks.size()) + "\n";
    uint64_t lba = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const CdTrack& track = tracks[i];
        const std::string& name = files[i];
        // Quoted when a blank would split it or a leading quote would be taken for one.
        const bool quote = name.find_first_of(" '") != std::string::npos;
        out += std::to_string(track.number) + " " + std::to_string(lba) + " " + (track.isAudio() ? "0" : "4") + " " +
               std::to_string(track.dataSize()) + " " + (quote ? "\"" + name + "\"" : name) + " 0\n";
        // Two tracks of 600 and 300 frames start at 0 and 600, so a third would start at 900.
        lba += track.frames;
    }
    return out;
}

} // namespace tessaly
