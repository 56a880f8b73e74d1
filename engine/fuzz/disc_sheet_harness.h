#pragma once

// What the CloneCD/.sbi fuzzer does with one input, shared with the test that replays every crash ever found.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "cd/cd_sector.h"
#include "media/clonecd_source.h"
#include "sheets/ccd_sheet.h"
#include "sheets/sbi_file.h"
#include "util/error.h"
#include "util/null_job_control.h"

namespace tessaly::fuzz {

namespace detail {

inline void save(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

} // namespace detail

// Byte 0 picks the reader: bit 0 clear, the rest is parsed as a .ccd and a .sbi. Bit 0 set, the rest is a .ccd,
// then after a NUL byte the tail: a set with a fixed 64-sector .img (32 Mode 1 sectors, then silence) and either
// a .sub of the tail repeated (bit 1; one sector short with bit 2) or the tail as its .sbi; the set is then read
// whole. Whatever the bytes, this ends with an Error or nothing.
inline void discSheets(const uint8_t* data, size_t size) {
    if (size < 1)
        return;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((mode & 1) == 0) {
        try {
            (void)CcdSheet::parse(text);
        } catch (const Error&) {
        }
        try {
            (void)SbiFile::parse({data + 1, size - 1});
        } catch (const Error&) {
        }
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessaly-fuzz-sheets-" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    constexpr uint32_t sectors = 64;
    std::vector<uint8_t> img(size_t(sectors) * 2352);
    const std::vector<uint8_t> user(2048, 0x5A);
    for (uint32_t s = 0; s < sectors / 2; ++s)
        cdsector::buildMode1(img.data() + size_t(s) * 2352, s, user.data());
    detail::save(folder / "set.img", img.data(), img.size());
    const size_t split = std::min(text.find('\0'), text.size());
    const uint8_t* tail = data + 1 + std::min(split + 1, text.size());
    const size_t tailSize = size - 1 - std::min(split + 1, text.size());
    detail::save(folder / "set.ccd", data + 1, split);
    if (mode & 2) {
        std::vector<uint8_t> sub(size_t(sectors) * 96);
        for (size_t i = 0; i < sub.size() && tailSize > 0; ++i)
            sub[i] = tail[i % tailSize];
        detail::save(folder / "set.sub", sub.data(), mode & 4 ? sub.size() - 96 : sub.size());
    } else {
        detail::save(folder / "set.sbi", tail, tailSize);
    }
    try {
        NullJobControl job;
        auto source = CloneCdSource::open(folder / "set.ccd", job);
        std::vector<uint8_t> chunk(8 * 2448);
        for (uint64_t at = 0; at < source->logicalBytes(); at += chunk.size())
            source->read(at, chunk);
    } catch (const Error&) {
    }
    std::filesystem::remove_all(folder, error);
}

} // namespace tessaly::fuzz
