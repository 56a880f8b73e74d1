#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaly {

// The RIFF WAVE header of an audio track file: where its sample data lies. Only what a CD holds is accepted,
// 16-bit stereo PCM at 44.1 kHz, as the reference tool reads it.
class WaveHeader {
public:
    struct DataChunk {
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    // Reads from the start of `file` (of `fileSize` bytes); throws Error(InvalidArgument) naming `name` and the
    // format found when the file is not CD audio.
    static DataChunk read(std::FILE* file, uint64_t fileSize, const std::string& name);
};

} // namespace tessaly
