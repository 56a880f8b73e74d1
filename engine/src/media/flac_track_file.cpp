/*
 * Presents a FLAC file as raw 16-bit stereo PCM, little-endian with left before right, readable at
 * any byte offset. Opening runs the decoder through the metadata and accepts only the one format
 * for which a sample pair is 4 bytes. A read copies from the last decoded block in `_pcm`; on a
 * miss `_decodeAt` drives libFLAC, which calls `_write` to refill the block before returning. The
 * callbacks report back only through the object's fields, so `_decodeAt` judges success by those
 * as well as by the return value.
 */
#include "media/flac_track_file.h"

#include "util/error.h"
#include "util/file_reader.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

FlacTrackFile::FlacTrackFile(const std::string& name) : TrackFile(name) {}

// The decoder is still null if `open` fails to allocate it; on later failures this releases it as
// the exception unwinds.
FlacTrackFile::~FlacTrackFile() {
    if (_decoder)
        FLAC__stream_decoder_delete(_decoder);
}

std::unique_ptr<FlacTrackFile> FlacTrackFile::open(const std::filesystem::path& path, const std::string& name) {
    std::unique_ptr<FlacTrackFile> file(new FlacTrackFile(name));
    file->_decoder = FLAC__stream_decoder_new();
    if (!file->_decoder)
        throw std::bad_alloc();
    // Opened as every input is (never blocking, regular files only); the decoder closes the stream.
    if (FLAC__stream_decoder_init_FILE(file->_decoder, FileReader::openStream(path), _write, _metadata, _error,
                                       file.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        throw Error(ErrorCode::Io, "cannot open track file \"" + name + "\"");
    // The rate stays 0 until a STREAMINFO block arrives, so this also catches a file in which none
    // was found.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(file->_decoder) || file->_rate == 0)
        throw Error(ErrorCode::InvalidArgument, "track file \"" + name + "\" is not a readable FLAC file");
    if (file->_channels != 2 || file->_rate != 44100 || file->_bits != 16)
        throw Error(ErrorCode::InvalidArgument,
                    "track file \"" + name + "\" holds FLAC audio with " + std::to_string(file->_bits) +
                        "-bit samples, " + std::to_string(file->_channels) + " channel(s) at " +
                        std::to_string(file->_rate) + " Hz; audio tracks need 16-bit stereo at 44,100 Hz");
    // In STREAMINFO a total of 0 samples means the length is unknown, and a track needs its length
    // up front.
    if (file->_samples == 0)
        throw Error(ErrorCode::InvalidArgument,
                    "track file \"" + name + "\" is a FLAC file that does not give its length (re-encode it)");
    return file;
}

void FlacTrackFile::read(uint64_t offset, std::span<uint8_t> out) {
    if (offset > size() || out.size() > size() - offset)
        _fail("is shorter than its sheet says");
    uint8_t* dest = out.data();
    uint64_t remaining = out.size();
    while (remaining > 0) {
        const uint64_t begin = _pcmStart * 4;
        // An empty `_pcm` covers no offset and so always leads to a decode. The division drops an
        // offset's position inside a sample pair, and `within` brings it back: a block starting at
        // sample 4,096 begins at byte 16,384, so offset 20,000 is 3,616 bytes into it.
        if (offset < begin || offset >= begin + _pcm.size())
            _decodeAt(offset / 4);
        const uint64_t within = offset - _pcmStart * 4;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining, _pcm.size() - within));
        std::memcpy(dest, _pcm.data() + within, take);
        dest += take;
        offset += take;
        remaining -= take;
    }
}

void FlacTrackFile::_decodeAt(uint64_t sample) {
    // Worked out before `_pcm` is cleared, since it depends on the old block's end. Reading
    // straight on decodes just the next frame; anything else, including the first read, seeks.
    const bool next = !_pcm.empty() && sample == _pcmStart + _pcm.size() / 4;
    _pcm.clear();
    const bool ok =
        next ? FLAC__stream_decoder_process_single(_decoder) : FLAC__stream_decoder_seek_absolute(_decoder, sample);
    // A successful call is not enough: libFLAC can report an error through the callback and carry
    // on, or return without having delivered any audio. The range test makes sure the block really
    // holds `sample`, without which `read` would compute a wrong offset into it.
    if (!ok || _damaged || _pcm.empty() || sample < _pcmStart || sample >= _pcmStart + _pcm.size() / 4) {
        // A failed seek leaves the decoder needing a flush before it can be used again.
        FLAC__stream_decoder_flush(_decoder);
        // Leaves no block and no error flag behind, so a later read starts again with a seek.
        _pcm.clear();
        _damaged = false;
        _fail("cannot be decoded (damaged FLAC data)");
    }
}

FLAC__StreamDecoderWriteStatus FlacTrackFile::_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const buffer[], void* self) {
    auto* file = static_cast<FlacTrackFile*>(self);
    const uint32_t samples = frame->header.blocksize;
    // Checked for each frame, because frame headers carry their own format and the loop below
    // reads exactly two channels of 16 bits.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // libFLAC gives the position as a sample number here even for streams whose frames are
    // numbered by frame.
    file->_pcmStart = frame->header.number.sample_number;
    file->_pcm.resize(size_t(samples) * 4);
    uint8_t* out = file->_pcm.data();
    for (uint32_t i = 0; i < samples; ++i)
        for (int channel = 0; channel < 2; ++channel) {
            // The cast keeps the low 16 bits in two's complement: left 0x1234 and right -2 become
            // the bytes 34 12 FE FF.
            const auto value = static_cast<uint16_t>(buffer[channel][i]);
            *out++ = uint8_t(value);
            *out++ = uint8_t(value >> 8);
        }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacTrackFile::_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    auto* file = static_cast<FlacTrackFile*>(self);
    const auto& info = metadata->data.stream_info;
    file->_samples = info.total_samples;
    file->_rate = info.sample_rate;
    file->_channels = info.channels;
    file->_bits = info.bits_per_sample;
}

// Only sets a flag, as an exception must not pass through the C library; `_decodeAt` turns it into
// an error once the decoder has returned.
void FlacTrackFile::_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
    static_cast<FlacTrackFile*>(self)->_damaged = true;
}

} // namespace tessaly
