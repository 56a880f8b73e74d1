#pragma once

#include "util/error.h"

#include <cstdint>

namespace tessaly {

// A hunk of a mounted CHD that fails its check: the reader's error, with the hunk it names.
class DamagedHunk : public Error {
public:
    DamagedHunk(uint32_t hunk, std::string message) : Error(ErrorCode::HunkCorrupt, std::move(message)), _hunk(hunk) {}
    uint32_t hunk() const { return _hunk; }

private:
    uint32_t _hunk;
};

} // namespace tessaly
