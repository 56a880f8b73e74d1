#include "cd/frame_assembler.h"

#include "cd/cd_toc.h"

#include <algorithm>

namespace tessaly {

FrameAssembler::FrameAssembler() {
    _partial.reserve(CdToc::frameBytes);
}

void FrameAssembler::feed(std::span<const uint8_t> bytes, const FrameSink& frame) {
    constexpr size_t frameBytes = CdToc::frameBytes;
    size_t pos = 0;
    if (!_partial.empty()) {
        const size_t take = std::min(bytes.size(), frameBytes - _partial.size());
        _partial.insert(_partial.end(), bytes.begin(), bytes.begin() + take);
        pos = take;
        if (_partial.size() < frameBytes)
            return;
        frame(_partial.data());
        _partial.clear();
    }
    for (; pos + frameBytes <= bytes.size(); pos += frameBytes)
        frame(bytes.data() + pos);
    _partial.assign(bytes.begin() + pos, bytes.end());
}

} // namespace tessaly
