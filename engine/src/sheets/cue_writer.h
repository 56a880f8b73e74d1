#pragma once

#include "cd/cd_toc.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// Sheet conventions for extracted discs.
enum class CueStyle {
    Chdman,        // as the reference tool's extract writes it (LF line ends)
    Redump,        // redump.org's conventions (CR LF line ends)
    RedumpCatalog, // as Redump, plus CATALOG when the disc carries a media catalog number
    CloneCd,       // a CloneCD set (.ccd, .img, .sub) in place of CUE/BIN; CUE text as Redump
};

// Writes the CUE sheet for tracks extracted to BIN files. `files[i]` is the bare name of the file track i was
// written to; consecutive tracks with the same name share that file.
class CueWriter {
public:
    static std::string write(const CdToc& toc, const std::vector<std::string>& files, CueStyle style,
                             const std::optional<std::string>& catalog = std::nullopt);
    // "mm:ss:ff" for a frame count; minutes may exceed two digits.
    static std::string msf(uint64_t frames);
};

} // namespace tessaly
