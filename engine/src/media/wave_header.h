#pragma once

#include <cstdint>

namespace tessaly {

class TrackFile;

// The RIFF WAVE header of an audio track file: where its sample data lies. Only what a CD holds is accepted,
// 16-bit stereo PCM at 44.1 kHz, as the reference tool reads it.
class WaveHeader {
public:
    struct DataChunk {
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    // Reads the header at the start of `file`; throws Error(InvalidArgument) naming the file and the format
    // found when it is not CD audio.
    static DataChunk read(TrackFile& file);
};

} // namespace tessaly
