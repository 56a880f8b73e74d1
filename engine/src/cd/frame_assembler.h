#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tessaly {

// Cuts a stream of CD bytes into whole 2,448-byte frames, however the stream is chunked: a frame split across two
// feeds is joined before it is handed on.
class FrameAssembler {
public:
    using FrameSink = std::function<void(const uint8_t* frame)>;

    FrameAssembler();
    void feed(std::span<const uint8_t> bytes, const FrameSink& frame);

private:
    std::vector<uint8_t> _partial;
};

} // namespace tessaly
