/*
 * Turns a table of contents into CUE text in one pass over its tracks. A running frame position,
 * counted from the start of the current BIN file, supplies the INDEX times, which msf formats. The
 * files list must hold a name for each track, as both are indexed in step.
 */
#include "sheets/cue_writer.h"

#include <cstdio>

namespace tessaly {

// 4650 frames give "01:02:00": 4650 / 4500 = 1, 62 % 60 = 2, 4650 % 75 = 0.
std::string CueWriter::msf(uint64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(frames / 4500),
                  static_cast<unsigned long long>(frames / 75 % 60), static_cast<unsigned long long>(frames % 75));
    return text;
}

std::string CueWriter::write(const CdToc& toc, const std::vector<std::string>& files, CueStyle style,
                             const std::optional<std::string>& catalog) {
    const std::string eol = style == CueStyle::Chdman ? "\n" : "\r\n";
    std::string out;
    if (style == CueStyle::RedumpCatalog && catalog)
        out += "CATALOG " + *catalog + eol;
    const auto& tracks = toc.tracks();
    uint64_t position = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const CdTrack& track = tracks[i];
        // Only neighbouring names are compared, so tracks sharing a file must be adjacent;
        // otherwise its FILE line appears again with the position back at 0.
        if (i == 0 || files[i] != files[i - 1]) {
            out += "FILE \"" + files[i] + "\" BINARY" + eol;
            position = 0;
        }
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d %s", track.number, CdTrack::cueName(track.type));
        out += line + eol;
        // A stored pregap occupies frames of the file, so INDEX 01 moves past it: position 1000
        // with a pregap of 150 gives 00:13:25 and 00:15:25.
        if (track.pregap > 0 && track.pregapStored) {
            out += "    INDEX 00 " + msf(position) + eol;
            out += "    INDEX 01 " + msf(position + track.pregap) + eol;
        } else {
            if (track.pregap > 0)
                out += "    PREGAP " + msf(track.pregap) + eol;
            out += "    INDEX 01 " + msf(position) + eol;
        }
        if (track.postgap > 0)
            out += "    POSTGAP " + msf(track.postgap) + eol;
        position += track.fileFrames() + track.pad;
    }
    return out;
}

} // namespace tessaly
