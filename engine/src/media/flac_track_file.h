#pragma once

#include "media/track_file.h"

#include <FLAC/stream_decoder.h>

#include <vector>

namespace tessaly {

// An audio track file in FLAC, decoded with libFLAC into the PCM a WAVE file of the same audio holds.
class FlacTrackFile : public TrackFile {
public:
    // Throws Error naming `name` when the file is not 16-bit stereo FLAC at 44.1 kHz with a known length.
    static std::unique_ptr<FlacTrackFile> open(const std::filesystem::path& path, const std::string& name);
    ~FlacTrackFile() override;

    uint64_t size() const override { return _samples * 4; }
    void read(uint64_t offset, std::span<uint8_t> out) override;

private:
    explicit FlacTrackFile(const std::string& name);
    // Decodes the block holding `sample` into _pcm, seeking unless it is the next block.
    void _decodeAt(uint64_t sample);

    static FLAC__StreamDecoderWriteStatus _write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* self);
    static void _metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self);
    static void _error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self);

    FLAC__StreamDecoder* _decoder = nullptr;
    uint64_t _samples = 0;
    uint32_t _rate = 0;
    uint32_t _channels = 0;
    uint32_t _bits = 0;
    std::vector<uint8_t> _pcm; // little-endian samples of the last decoded block
    uint64_t _pcmStart = 0;    // its first sample
    bool _damaged = false;
};

} // namespace tessaly
