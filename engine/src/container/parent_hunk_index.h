#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessaly {

class ChdReader;
class JobControl;

// A parent CHD's data indexed for writing a child of it: at which parent unit a hunk's bytes stand. Every window
// of one hunk that starts on a unit is indexed (so a disc whose sectors moved still finds them), or, for a parent
// of more than MaxUnitWindows units, every hunk-aligned one. A parent beyond MaxWindows windows is not indexed:
// only the same place is compared. The index holds 8 bytes per window.
//
// A parent that is a child itself offers only the data it stores: a reader given just the child's parent, as the
// reference tool's is, then reads the new child whole.
class ParentHunkIndex {
public:
    static constexpr uint64_t MaxUnitWindows = 4u << 20;
    static constexpr uint64_t MaxWindows = 16u << 20;

    // Reads all of `parent` (open with its own parents), checking it as extract does; reports
    // job.progress(bytes read, its logical bytes) and ends with Cancelled when the job is. `hunkBytes` is the
    // child's hunk size, a multiple of the parent's unit size.
    ParentHunkIndex(std::shared_ptr<const ChdReader> parent, uint32_t hunkBytes, JobControl& job);
    ~ParentHunkIndex();

    // The parent unit from which hunkBytes equal `hunk` byte for byte, `preferred` (the hunk's own place) first;
    // with `samePlaceOnly` no other. Safe on several threads at once.
    std::optional<uint64_t> find(std::span<const uint8_t> hunk, uint64_t preferred, bool samePlaceOnly = false) const;

    const std::shared_ptr<const ChdReader>& parent() const { return _parent; }

private:
    struct Window {
        uint32_t hash;
        uint32_t index; // unit / _stride
        bool operator<(const Window& other) const {
            return hash != other.hash ? hash < other.hash : index < other.index;
        }
    };
    uint32_t _hash(std::span<const uint8_t> hunk) const;
    bool _holds(uint64_t unit, std::span<const uint8_t> hunk) const;
    // Whether the window at `unit` lies in hunks the parent stores itself.
    bool _stored(uint64_t unit) const;

    std::shared_ptr<const ChdReader> _parent;
    uint32_t _hunkBytes;
    uint32_t _unitBytes;
    uint64_t _stride = 1;
    bool _indexed = true;
    std::vector<Window> _windows;     // sorted
    std::vector<bool> _fromItsParent; // per parent hunk, for a parent that is a child
};

} // namespace tessaly
