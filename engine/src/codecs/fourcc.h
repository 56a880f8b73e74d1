#pragma once

#include <cstdint>
#include <string>

namespace tessaly {

constexpr uint32_t makeFourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// The codec tags a CHD v5 header stores in its compressor slots (0 = none).
namespace fourcc {
constexpr uint32_t None = 0;
constexpr uint32_t Zlib = makeFourcc("zlib");
constexpr uint32_t Zstd = makeFourcc("zstd");
constexpr uint32_t Lzma = makeFourcc("lzma");
constexpr uint32_t Huff = makeFourcc("huff");
constexpr uint32_t Flac = makeFourcc("flac");
constexpr uint32_t CdZlib = makeFourcc("cdzl");
constexpr uint32_t CdZstd = makeFourcc("cdzs");
constexpr uint32_t CdLzma = makeFourcc("cdlz");
constexpr uint32_t CdFlac = makeFourcc("cdfl");
constexpr uint32_t AvHuff = makeFourcc("avhu");
} // namespace fourcc

// "cdlz"; non-printable bytes become '?'; 0 gives "none".
std::string fourccName(uint32_t tag);
// The tag for a four-letter name ("cdlz"), or 0 when the text is not four characters.
uint32_t fourccFromName(const std::string& name);

} // namespace tessaly
