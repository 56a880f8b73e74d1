#pragma once

#include "media/track_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tessaly {

class JobControl;

// A track file packed with ECM (".bin.ecm"), read as the image it was made from: records are decoded as they
// are read, sync, headers, EDC and ECC regenerated. Opening scans the record heads once (for the size and a
// sparse seek index, bounded by the packed size); reading on to the end checks the stream's own checksum.
// Errors name the file and the byte offset in it where the packed data goes wrong.
class EcmTrackFile : public TrackFile {
public:
    // `packed` holds the ECM stream. `job` is polled for cancel during the scan (may be null).
    static std::unique_ptr<EcmTrackFile> open(std::unique_ptr<TrackFile> packed, const JobControl* job);
    // Whether the file begins with the ECM magic.
    static bool startsAsEcm(TrackFile& file);
    // Whether a file is at a path, wherever `base` opens files from (a folder, an archive).
    using Exists = std::function<bool(const std::filesystem::path&)>;
    static bool onDisk(const std::filesystem::path& path);

    // Wraps `base`: a name ending in ".ecm" is decoded; a missing "x.bin" with an "x.bin.ecm" beside it (as
    // `exists` tells) is read from that, logged through `job`.
    static TrackFileOpener opener(JobControl& job, TrackFileOpener base = TrackFile::open, Exists exists = onDisk);

    uint64_t size() const override { return _size; }
    void read(uint64_t offset, std::span<uint8_t> out) override;

private:
    // Where decoding stands: the next unit of a record (type 0: up to one sector of plain bytes).
    struct Position {
        uint64_t packed = 0;  // next byte to parse
        uint64_t decoded = 0; // output offset of that unit
        uint64_t units = 0;   // left in the current record; 0: a head comes next
        uint8_t type = 0;
    };

    explicit EcmTrackFile(std::unique_ptr<TrackFile> packed);
    void _scan(const JobControl* job);
    // Parses a record head at `at.packed`; false at the end marker.
    bool _readHead(Position& at);
    // Decodes the next unit into _unit; returns its length.
    uint32_t _decodeUnit();
    void _seek(uint64_t offset);
    void _finishChecksum();
    void _fill(uint64_t offset, uint8_t* out, size_t count);
    uint8_t _byte(uint64_t offset);
    [[noreturn]] void _damaged(uint64_t offset, const std::string& what) const;

    std::unique_ptr<TrackFile> _packed;
    uint64_t _size = 0;
    uint64_t _endMarker = 0; // packed offset just past the end marker: the checksum follows
    std::vector<Position> _index;
    Position _at;
    std::array<uint8_t, 2352> _unit{};
    uint64_t _unitStart = UINT64_MAX; // decoded offset of _unit
    uint32_t _unitLength = 0;
    uint32_t _edc = 0;
    uint64_t _edcCovered = 0; // decoded bytes [0, _edcCovered) are in _edc
    bool _checked = false;
    std::vector<uint8_t> _buffer;
    uint64_t _bufferStart = 0;
};

} // namespace tessaly
