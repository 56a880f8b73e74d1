#pragma once

#include "cd/cd_toc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// Writes the CloneCD control file (.ccd, version 3, CR LF) for a CD extracted to one .img: the lead-in TOC
// entries (A0, A1, A2, one per track) and a [TRACK] section per track. Positions are .img sectors, so a pregap
// the CHD only describes (not stored) has no place in it.
class CcdWriter {
public:
    // `controls`: each track's Control nibble. `catalog`: 13 digits, when the disc carries one.
    static std::string write(const CdToc& toc, const std::vector<uint8_t>& controls,
                             const std::optional<std::string>& catalog = std::nullopt);
};

} // namespace tessaly
