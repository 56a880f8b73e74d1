#pragma once

// What the disc-format fuzzers do with one input, shared with the test that replays every crash ever found.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "media/cd_image_source.h"
#include "media/ecm_track_file.h"
#include "media/nrg_image.h"
#include "media/toc_image_source.h"
#include "sheets/toc_sheet.h"
#include "util/error.h"
#include "util/null_job_control.h"

namespace tessaly::fuzz {

// The fuzzer's bytes as a track file.
class MemoryTrackFile : public TrackFile {
public:
    MemoryTrackFile(const uint8_t* data, size_t size) : TrackFile("input"), _data(data), _size(size) {}
    uint64_t size() const override { return _size; }
    void read(uint64_t offset, std::span<uint8_t> out) override {
        if (offset > _size || out.size() > _size - offset)
            _fail("is shorter than its sheet says");
        if (!out.empty())
            std::memcpy(out.data(), _data + offset, out.size());
    }

private:
    const uint8_t* _data;
    size_t _size;
};

// Reads the frames of a laid-out disc (its first 256 KiB).
inline void readDisc(CdImageSource& source) {
    std::vector<uint8_t> frames(16 * CdToc::frameBytes);
    const uint64_t total = std::min<uint64_t>(source.logicalBytes(), 256u << 10);
    for (uint64_t at = 0; at < total; at += frames.size())
        source.read(at, frames);
}

// Lays the bytes out as a Nero image and reads its frames.
inline void nrg(const uint8_t* data, size_t size) {
    NullJobControl job;
    try {
        std::vector<std::unique_ptr<TrackFile>> files;
        files.push_back(std::make_unique<MemoryTrackFile>(data, size));
        CdLayout layout = NrgImage::layout(*files.front(), job);
        readDisc(*CdImageSource::fromLayout(std::move(files), std::move(layout), job));
    } catch (const Error&) {
    }
}

// Decodes the bytes as an ECM file: forwards, then from the middle back to the start.
inline void ecm(const uint8_t* data, size_t size) {
    try {
        auto file = EcmTrackFile::open(std::make_unique<MemoryTrackFile>(data, size), nullptr);
        std::vector<uint8_t> chunk(5000);
        for (uint64_t at = 0; at < file->size(); at += chunk.size())
            file->read(at, std::span(chunk).first(std::min<uint64_t>(chunk.size(), file->size() - at)));
        if (file->size() > 2) {
            uint8_t byte[2];
            file->read(file->size() / 2, std::span(byte, 1));
            file->read(0, std::span(byte, 2));
        }
    } catch (const Error&) {
    }
}

// Parses the bytes as a TOC sheet and lays it out over files of one fixed size, all zeros.
inline void toc(const uint8_t* data, size_t size) {
    NullJobControl job;
    static const std::vector<uint8_t> zeros(64 * 2352);
    try {
        const TocSheet sheet = TocSheet::parse(std::string_view(reinterpret_cast<const char*>(data), size), "");
        const TrackFileOpener open = [](const std::filesystem::path&, const std::string&, bool) {
            return std::make_unique<MemoryTrackFile>(zeros.data(), zeros.size());
        };
        readDisc(*TocImageSource::open(sheet, job, open));
    } catch (const Error&) {
    }
}

} // namespace tessaly::fuzz
