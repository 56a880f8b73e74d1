/*
 * Hashes a parent's data in one sequential pass into a sorted table of window hashes, then tells
 * at which parent unit the bytes of a given hunk already stand. Units are hashed first and windows
 * are hashed from runs of those, so a lookup has to hash its hunk in the same two steps to match.
 * A table hit is only a hint: a unit is returned only after the parent's bytes there have been
 * read back and compared. The table is complete and sorted once the constructor ends, and lookups
 * only read it.
 */
#include "container/parent_hunk_index.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

#include "container/chd_reader.h"
#include "util/error.h"
#include "util/job_control.h"

namespace tessaly {

namespace {

// Candidates compared before a hunk is taken as new: equal hashes of different bytes are rare, and a repeated
// parent hunk matches at its first place.
constexpr int MaxCompares = 4;

// A window's hash from the hashes of its units, so that each parent unit is hashed once, not once per window.
uint32_t windowHash(const uint64_t* unitHashes, size_t count) {
    // Cut to 32 bits to keep a Window at 8 bytes; the collisions this adds are sorted out by the
    // byte comparison in _holds.
    return uint32_t(XXH3_64bits(unitHashes, count * sizeof(uint64_t)));
}

} // namespace

// The unit size is read through _parent because the parameter has been moved from by then, so
// _parent must stay declared before _unitBytes.
ParentHunkIndex::ParentHunkIndex(std::shared_ptr<const ChdReader> parent, uint32_t hunkBytes, JobControl& job)
    : _parent(std::move(parent)), _hunkBytes(hunkBytes), _unitBytes(_parent->info().unitBytes) {
    if (_unitBytes == 0 || hunkBytes % _unitBytes != 0)
        throw Error(ErrorCode::InvalidArgument, "The hunk size must be a multiple of the parent's unit size");
    const uint64_t unitsPerHunk = hunkBytes / _unitBytes;
    const uint64_t units = _parent->info().logicalBytes / _unitBytes;
    // With 8 units per hunk, 100 units give 93 windows, starting at units 0 to 92. A parent
    // shorter than one hunk gives 0 instead of wrapping below zero.
    const uint64_t windows = units >= unitsPerHunk ? units - unitsPerHunk + 1 : 0;
    if (windows > MaxUnitWindows)
        _stride = unitsPerHunk;
    _indexed = windows / _stride <= MaxWindows;
    // Left empty for a parent without a parent, which _stored takes to mean that all data
    // qualifies.
    if (_parent->info().hasParent)
        for (uint32_t hunk = 0; hunk < _parent->info().hunkCount; ++hunk)
            _fromItsParent.push_back(_parent->hunkInParent(hunk));

    // Unit hashes of the last hunk's worth of units, twice over, so that each window's run is contiguous.
    std::vector<uint64_t> ring(2 * unitsPerHunk);
    std::vector<uint8_t> carry; // a unit split between two hunks of the parent
    uint64_t unit = 0;
    const auto addUnit = [&](const uint8_t* bytes) {
        const uint64_t hash = XXH3_64bits(bytes, _unitBytes);
        // With 4 units per hunk, unit 5 goes to slots 1 and 5; the window starting at unit 2 then
        // reads slots 2 to 5, which hold units 2, 3, 4 and 5 in order.
        ring[unit % unitsPerHunk] = ring[unit % unitsPerHunk + unitsPerHunk] = hash;
        ++unit;
        if (unit < unitsPerHunk)
            return;
        const uint64_t start = unit - unitsPerHunk;
        if (start % _stride == 0 && _stored(start))
            _windows.push_back({windowHash(&ring[start % unitsPerHunk], unitsPerHunk), uint32_t(start / _stride)});
    };
    if (_indexed)
        _windows.reserve(size_t(windows / _stride));
    _parent->readAllVerified(
        [&](uint32_t, std::span<const uint8_t> data) {
            // The pass runs even when nothing is indexed, since it also checks the parent's data.
            if (!_indexed)
                return;
            size_t at = 0;
            if (!carry.empty()) {
                // With 2448-byte units and 4096-byte hunks, the first hunk leaves 1648 bytes over,
                // so the next one gives its first 800 to complete that unit.
                at = std::min(data.size(), _unitBytes - carry.size());
                carry.insert(carry.end(), data.begin(), data.begin() + at);
                if (carry.size() < _unitBytes)
                    return;
                addUnit(carry.data());
                carry.clear();
            }
            for (; data.size() - at >= _unitBytes; at += _unitBytes)
                addUnit(data.data() + at);
            carry.assign(data.begin() + at, data.end());
        },
        job);
    // Ordered by hash, then index, so find can search by halves and meets equal hashes from the
    // lowest unit up.
    std::sort(_windows.begin(), _windows.end());
}

ParentHunkIndex::~ParentHunkIndex() = default;

uint32_t ParentHunkIndex::_hash(std::span<const uint8_t> hunk) const {
    std::vector<uint64_t> units(_hunkBytes / _unitBytes);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = XXH3_64bits(hunk.data() + i * _unitBytes, _unitBytes);
    return windowHash(units.data(), units.size());
}

bool ParentHunkIndex::_stored(uint64_t unit) const {
    if (_fromItsParent.empty())
        return true;
    const uint64_t parentHunk = _parent->info().hunkBytes;
    // A window may span several parent hunks: with 2048-byte units, 4096-byte parent hunks and an
    // 8192-byte window, unit 3 covers bytes 6144 to 14335, hunks 1 to 3. One hunk taken from the
    // grandparent rules out the whole window.
    const uint64_t first = unit * _unitBytes / parentHunk;
    const uint64_t last = (unit * _unitBytes + _hunkBytes - 1) / parentHunk;
    for (uint64_t hunk = first; hunk <= last && hunk < _fromItsParent.size(); ++hunk)
        if (_fromItsParent[hunk])
            return false;
    return true;
}

bool ParentHunkIndex::_holds(uint64_t unit, std::span<const uint8_t> hunk) const {
    // A compressed map has 32 bits for the unit.
    const uint64_t end = _parent->info().logicalBytes;
    // The order matters because `preferred` comes from the caller: the bound on the unit keeps the
    // product within `end`, and only then can the subtraction not wrap.
    if (unit > UINT32_MAX || unit > end / _unitBytes || end - unit * _unitBytes < _hunkBytes || !_stored(unit))
        return false;
    std::vector<uint8_t> bytes(_hunkBytes);
    _parent->readBytes(unit * _unitBytes, bytes);
    return std::memcmp(bytes.data(), hunk.data(), _hunkBytes) == 0;
}

std::optional<uint64_t> ParentHunkIndex::find(std::span<const uint8_t> hunk, uint64_t preferred,
                                              bool samePlaceOnly) const {
    if (hunk.size() != _hunkBytes)
        return std::nullopt;
    if (!_indexed) {
        if (_holds(preferred, hunk))
            return preferred;
        return std::nullopt;
    }
    const uint32_t hash = _hash(hunk);
    const auto first = std::lower_bound(_windows.begin(), _windows.end(), Window{hash, 0});
    const auto last = std::upper_bound(first, _windows.end(), Window{hash, UINT32_MAX});
    // Looking the place up in the table first spares a read of the parent when the hash already
    // differs. With a stride of 8, a preferred unit of 12 has no window and is not compared.
    if (preferred % _stride == 0 && preferred / _stride <= UINT32_MAX &&
        std::binary_search(first, last, Window{hash, uint32_t(preferred / _stride)}) && _holds(preferred, hunk))
        return preferred;
    if (samePlaceOnly)
        return std::nullopt;
    int compares = 0;
    for (auto it = first; it != last && compares < MaxCompares; ++it) {
        const uint64_t unit = uint64_t(it->index) * _stride;
        if (unit == preferred)
            continue;
        ++compares;
        if (_holds(unit, hunk))
            return unit;
    }
    return std::nullopt;
}

} // namespace tessaly
