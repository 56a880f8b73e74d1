#pragma once

#include "container/chd_info.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// Every metadata entry of a CHD as Read lists it, known or not: its tag, index among entries of that tag, flags,
// and value. A value of printable UTF-8 (with its stored NUL, if any) is text; anything else is binary, shown by
// its length and the hex of its first bytes.
class MetadataListing {
public:
    static constexpr size_t lineHexBytes = 16;    // binary bytes shown in a line
    static constexpr size_t lineTextChars = 160;  // text characters shown in a line
    static constexpr size_t recordHexBytes = 256; // binary bytes given in the record

    // "CHT2 #0, flags 0x01: TRACK:1 TYPE:MODE1 ..." or "IDNT #0, flags 0x01: 512 bytes, 4a0b...".
    static std::string line(const MetadataEntry& entry);
    // [{tag, index, flags, bytes, text | hex}]: the whole text; the hex of the first recordHexBytes bytes.
    static nlohmann::json record(const std::vector<MetadataEntry>& entries);
    // The text of a text entry, without its stored NUL; nullopt for binary data.
    static std::optional<std::string> text(const MetadataEntry& entry);
};

} // namespace tessaly
