/*
 * Presents an ECM-packed image as a plain track file that can be read at any offset. Opening
 * checks the magic and walks the record heads once, which yields the decoded size, the seek points
 * and the place of the checksum. A read is served from the one decoded unit in `_unit`; on a miss
 * `_seek` moves `_at` and `_decodeUnit` rebuilds the next unit. The running EDC must take in
 * decoded bytes in order, so bytes it has not covered yet are decoded even when a read jumps past
 * them. Reads change this shared position and both buffers, so concurrent reads on one object
 * would disturb each other.
 */
#include "media/ecm_track_file.h"

#include "cd/cd_sector.h"
#include "sheets/sheet_text.h"
#include "util/byte_order.h"
#include "util/error.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

constexpr uint8_t magic[4] = {'E', 'C', 'M', 0};
constexpr uint64_t indexStep = 1 << 20; // decoded bytes between seek points
constexpr size_t bufferBytes = 64 * 1024;
constexpr uint32_t sectorBytes = 2352;

// Packed and decoded bytes of one unit of each record type (type 0 counts bytes).
constexpr uint32_t packedBytes[4] = {1, 3 + 2048, 4 + 2048, 4 + 2324};
// Types 2 and 3 yield 2,336 bytes, not 2,352: the 12 sync and 4 header bytes are not part of their
// output.
constexpr uint32_t decodedBytes[4] = {1, 2352, 2336, 2336};

} // namespace

// The base class is initialized before the members, so the name is read before `packed` is moved
// from.
EcmTrackFile::EcmTrackFile(std::unique_ptr<TrackFile> packed) : TrackFile(packed->name()), _packed(std::move(packed)) {}

bool EcmTrackFile::startsAsEcm(TrackFile& file) {
    uint8_t head[4] = {};
    if (file.size() < sizeof head)
        return false;
    file.read(0, head);
    return std::equal(head, head + sizeof head, magic);
}

std::unique_ptr<EcmTrackFile> EcmTrackFile::open(std::unique_ptr<TrackFile> packed, const JobControl* job) {
    std::unique_ptr<EcmTrackFile> file(new EcmTrackFile(std::move(packed)));
    // The object is built before the magic is checked so that `_damaged` can name the file.
    if (!startsAsEcm(*file->_packed))
        file->_damaged(0, "does not begin as an ECM file does");
    file->_scan(job);
    return file;
}

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool EcmTrackFile::onDisk(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The returned opener holds `job` by reference, so `job` must outlive it; `base` and `exists` are
// copied in.
TrackFileOpener EcmTrackFile::opener(JobControl& job, TrackFileOpener base, Exists exists) {
    return [&job, base, exists](const std::filesystem::path& path, const std::string& name,
                                bool audio) -> std::unique_ptr<TrackFile> {
        if (audio)
            return base(path, name, audio);
        if (SheetText::lowerExtension(path) == ".ecm")
            return open(base(path, name, false), &job);
        std::filesystem::path packed = path;
        packed += ".ecm";
        // The unpacked file wins when both exist. The suffix is appended to the whole name, so
        // "disc.bin" is looked for as "disc.bin.ecm".
        if (!exists(path) && exists(packed)) {
            job.log(TESSALY_LOG_INFO, "Track file \"" + name + "\" is read from its ECM file \"" + name + ".ecm\"");
            return open(base(packed, name + ".ecm", false), &job);
        }
        return base(path, name, audio);
    };
}

void EcmTrackFile::_damaged(uint64_t offset, const std::string& what) const {
    throw Error(ErrorCode::Corrupt,
                "ECM file \"" + name() + "\" is damaged at byte offset " + std::to_string(offset) + ": " + what);
}

void EcmTrackFile::_scan(const JobControl* job) {
    Position at;
    at.packed = sizeof magic;
    // The first record, at decoded offset 0, is always a seek point, so `_seek` finds one at or
    // before any offset.
    _index.push_back(at);
    uint64_t nextIndex = indexStep;
    for (uint64_t records = 0;; ++records) {
        if (job && records % 4096 == 0 && job->cancelled())
            throw Error(ErrorCode::Cancelled, "Cancelled");
        // Kept from before the head is parsed: a seek point has no units left, which makes
        // `_decodeUnit` and `_seek` parse the head again from there.
        const Position head = at;
        if (!_readHead(at))
            break;
        if (head.decoded >= nextIndex) {
            _index.push_back(head);
            nextIndex = head.decoded + indexStep;
        }
        const uint64_t payload = at.units * packedBytes[at.type];
        // Compared with the bytes that remain rather than added to `at.packed` first. The product
        // cannot overflow, as a record has fewer than 2^32 units.
        if (payload > _packed->size() - at.packed)
            _damaged(_packed->size(),
                     "the file is cut short inside a record that starts at " + std::to_string(head.packed));
        at.packed += payload;
        at.decoded += at.units * decodedBytes[at.type];
        at.units = 0;
    }
    _endMarker = at.packed;
    if (_packed->size() - _endMarker < 4)
        _damaged(_packed->size(), "the file is cut short before its checksum");
    _size = at.decoded;
    _at = _index.front();
    _buffer.clear();
}

// The first byte holds the type in bits 0-1, the low 5 count bits in bits 2-6 and a "more follows"
// flag in bit 7; each further byte adds 7 higher bits. The count is stored less one: 0x8D 0x02 is
// type 1 with 3 + (2 << 5) = 67, so 68 units. `at.packed` moves past the head even when the end
// marker is met, and `_scan` uses that to find the checksum.
bool EcmTrackFile::_readHead(Position& at) {
    const uint64_t start = at.packed;
    uint8_t c = _byte(at.packed++);
    const uint8_t type = c & 3;
    uint64_t count = (c >> 2) & 0x1F;
    unsigned bits = 5;
    while (c & 0x80) {
        // Shifts of 5, 12, 19 and 26 are allowed, so a head is at most five bytes. Those can carry
        // 33 count bits, hence the separate range check after the loop.
        if (bits > 26)
            _damaged(start, "a record head is too long");
        c = _byte(at.packed++);
        count |= uint64_t(c & 0x7F) << bits;
        bits += 7;
    }
    if (count == 0xFFFFFFFF)
        return false;
    if (count > 0xFFFFFFFF)
        _damaged(start, "a record counts more than 2^32 units");
    at.type = type;
    at.units = count + 1;
    return true;
}

uint8_t EcmTrackFile::_byte(uint64_t offset) {
    uint8_t value;
    _fill(offset, &value, 1);
    return value;
}

// Copies through a window of up to 64 KiB that starts at the first missing offset, looping when a
// request crosses its end. An empty buffer matches no offset and so forces a load.
void EcmTrackFile::_fill(uint64_t offset, uint8_t* out, size_t count) {
    while (count > 0) {
        if (offset < _bufferStart || offset >= _bufferStart + _buffer.size()) {
            if (offset >= _packed->size())
                _damaged(_packed->size(), "the file is cut short");
            _buffer.resize(static_cast<size_t>(std::min<uint64_t>(bufferBytes, _packed->size() - offset)));
            _bufferStart = offset;
            _packed->read(offset, _buffer);
        }
        const size_t within = static_cast<size_t>(offset - _bufferStart);
        const size_t take = std::min(count, _buffer.size() - within);
        std::memcpy(out, _buffer.data() + within, take);
        out += take;
        offset += take;
        count -= take;
    }
}

uint32_t EcmTrackFile::_decodeUnit() {
    if (_at.units == 0 && !_readHead(_at))
        _damaged(_at.packed, "the records end early"); // the scan saw them: the file changed since
    uint8_t sector[sectorBytes] = {};
    uint32_t length = 0;
    const uint64_t from = _at.packed;
    switch (_at.type) {
    case 0:
        // Plain bytes go out in pieces of at most one sector: a record of 5,000 gives 2,352, 2,352
        // and 296.
        length = static_cast<uint32_t>(std::min<uint64_t>(_at.units, sectorBytes));
        _fill(from, _unit.data(), length);
        _at.packed += length;
        _at.units -= length;
        break;
    case 1:
        std::memcpy(sector, cdsector::SyncPattern, cdsector::SyncBytes);
        _fill(from, sector + 12, 3);
        sector[15] = 1;
        _fill(from + 3, sector + 16, 2048);
        // The EDC has to be in place before the ECC is generated, because the parity covers it
        // too. The reserved bytes after it stay zero from the initializer.
        putLe32(sector + 2064, cdsector::edc(sector, 2064));
        cdsector::eccGenerate(sector);
        std::memcpy(_unit.data(), sector, sectorBytes);
        length = sectorBytes;
        break;
    default: {
        // Mode 2 without sync and header: the parity is defined with a zero header.
        const bool form1 = _at.type == 2;
        sector[15] = 2;
        _fill(from, sector + 16, 4);
        std::memcpy(sector + 20, sector + 16, 4);
        _fill(from + 4, sector + 24, form1 ? 2048 : 2324);
        if (form1) {
            // Form 1 covers the two subheader copies and the data, 8 + 2,048 bytes from offset 16,
            // so its EDC lands at 2072. Form 2 covers 8 + 2,324, lands at 2348 and has no parity.
            putLe32(sector + 2072, cdsector::edc(sector + 16, 2056));
            cdsector::eccGenerate(sector);
        } else {
            putLe32(sector + 2348, cdsector::edc(sector + 16, 2332));
        }
        length = 2336;
        std::memcpy(_unit.data(), sector + 16, length);
        break;
    }
    }
    // Type 0 has already moved `_at` by its own length above.
    if (_at.type != 0) {
        _at.packed += packedBytes[_at.type];
        --_at.units;
    }
    _unitStart = _at.decoded;
    _unitLength = length;
    _at.decoded += length;
    // Only bytes not yet covered are added, so rereading leaves the checksum alone. With 5,000
    // bytes covered, a unit from 4,704 to 7,056 skips 296 and adds 2,056.
    if (_unitStart <= _edcCovered && _at.decoded > _edcCovered) {
        const uint32_t skip = static_cast<uint32_t>(_edcCovered - _unitStart);
        _edc = cdsector::edc(_unit.data() + skip, length - skip, _edc);
        _edcCovered = _at.decoded;
    }
    if (_at.decoded == _size)
        _finishChecksum();
    return length;
}

void EcmTrackFile::_finishChecksum() {
    if (_checked || _edcCovered != _size)
        return;
    uint8_t stored[4];
    _fill(_endMarker, stored, sizeof stored);
    if (getLe32(stored) != _edc)
        _damaged(_endMarker, "the decoded image does not match the file's checksum");
    _checked = true;
}

void EcmTrackFile::_seek(uint64_t offset) {
    if (offset < _at.decoded) {
        // Back to the last seek point at or before the offset.
        auto point = std::upper_bound(_index.begin(), _index.end(), offset,
                                      [](uint64_t value, const Position& p) { return value < p.decoded; });
        _at = *std::prev(point);
        // `_unit` no longer lies just before `_at`, so it is marked as holding nothing until the
        // next decode.
        _unitStart = UINT64_MAX;
    }
    // Whole records and units are stepped over without decoding only where the checksum has seen them.
    const uint64_t limit = std::min(offset, _edcCovered);
    while (_at.decoded < limit) {
        if (_at.units == 0) {
            // Parsed into a copy so that meeting the end marker leaves `_at` where it was.
            Position next = _at;
            if (!_readHead(next))
                break;
            _at = next;
        }
        const uint64_t unit = decodedBytes[_at.type];
        // Stops short of the unit that holds the limit: from 0 towards 7,000 with 2,352-byte units
        // it steps over 2, to 4,704, and the loop below decodes the third.
        const uint64_t steps = std::min(_at.units, (limit - _at.decoded) / unit);
        if (steps == 0)
            break;
        _at.packed += steps * packedBytes[_at.type];
        _at.decoded += steps * unit;
        _at.units -= steps;
    }
    // Runs at least once, and needs `offset` below `_size`, which `read` guarantees; otherwise the
    // records would run out.
    while (_at.decoded <= offset)
        _decodeUnit();
}

void EcmTrackFile::read(uint64_t offset, std::span<uint8_t> out) {
    // Written as a subtraction so that a huge offset plus a length cannot wrap round and pass.
    if (offset > _size || out.size() > _size - offset)
        _fail("is shorter than its sheet says");
    size_t done = 0;
    while (done < out.size()) {
        const uint64_t at = offset + done;
        if (_unitStart == UINT64_MAX || at < _unitStart || at >= _unitStart + _unitLength)
            _seek(at);
        const size_t within = static_cast<size_t>(at - _unitStart);
        const size_t take = std::min<size_t>(out.size() - done, _unitLength - within);
        std::memcpy(out.data() + done, _unit.data() + within, take);
        done += take;
    }
    // A layout may leave a partial last sector unread: the checksum still covers it.
    if (!_checked && _size - (offset + out.size()) < sectorBytes)
        while (_at.decoded < _size)
            _decodeUnit();
}

} // namespace tessaly
