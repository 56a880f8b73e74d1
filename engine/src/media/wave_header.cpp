/*
 * Walks the chunks of a RIFF WAVE file from the front and returns where the sample bytes lie,
 * without reading them. The format chunk is checked as it is met, and the walk ends at the first
 * data chunk, so nothing after that is looked at. Files it rejects get an InvalidArgument error
 * from one helper, which puts the file's name first.
 */
#include "media/wave_header.h"

#include "media/track_file.h"

#include "util/byte_order.h"
#include "util/error.h"

#include <cstring>

namespace tessaly {

namespace {

uint16_t getLe16(const uint8_t* p) {
    return uint16_t(p[1] << 8 | p[0]);
}

Error notCdAudio(const std::string& name, const std::string& what) {
    return Error(ErrorCode::InvalidArgument, "track file \"" + name + "\" " + what);
}

} // namespace

WaveHeader::DataChunk WaveHeader::read(TrackFile& file) {
    const std::string& name = file.name();
    const uint64_t fileSize = file.size();
    uint8_t riff[12];
    if (fileSize < sizeof riff)
        throw notCdAudio(name, "is neither a RIFF WAVE nor a FLAC file");
    file.read(0, riff);
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw notCdAudio(name, "is neither a RIFF WAVE nor a FLAC file");
    bool haveFormat = false;
    // Bytes 4 to 7, the RIFF size field, are not checked; the limits below come from the file's
    // real size.
    uint64_t position = sizeof riff;
    // Chunks in any order; each is padded to an even size. The format must come before the data.
    while (position + 8 <= fileSize) {
        uint8_t header[8];
        file.read(position, header);
        const uint32_t size = getLe32(header + 4);
        // 64-bit, so adding a 32-bit chunk size to it below does not wrap as a 32-bit sum could.
        const uint64_t body = position + 8;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            uint8_t format[16];
            // A longer chunk is fine, as the extensible header has one; only its first 16 bytes
            // are read.
            if (size < sizeof format || body + sizeof format > fileSize)
                throw notCdAudio(name, "has a damaged WAVE format chunk");
            file.read(body, format);
            const uint16_t tag = getLe16(format);
            const uint16_t channels = getLe16(format + 2);
            const uint32_t rate = getLe32(format + 4);
            const uint16_t bits = getLe16(format + 14);
            // 0xFFFE: the extensible header, whose PCM form is the same samples.
            if ((tag != 1 && tag != 0xFFFE) || channels != 2 || rate != 44100 || bits != 16)
                throw notCdAudio(name, "holds " + std::string(tag == 1 || tag == 0xFFFE ? "PCM" : "compressed") +
                                           " audio with " + std::to_string(bits) + "-bit samples, " +
                                           std::to_string(channels) + " channel(s) at " + std::to_string(rate) +
                                           " Hz; audio tracks need 16-bit stereo PCM at 44,100 Hz");
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat)
                throw notCdAudio(name, "has no WAVE format chunk before its data");
            if (body + size > fileSize)
                throw notCdAudio(name, "is shorter than its WAVE header says (truncated?)");
            return {body, size};
        }
        // A chunk at 36 with size 5 has its body at 44 and the next chunk at 44 + 5 + 1 = 50. Even
        // an empty chunk moves on by 8, so the loop ends.
        position = body + size + (size & 1);
    }
    throw notCdAudio(name, "has no WAVE data chunk");
}

} // namespace tessaly
