/*
 * Converts between raw 16-bit stereo PCM and bare FLAC frames through libFLAC's callback
 * interface. Encoding drops the metadata libFLAC emits and stops once a size limit is reached.
 * Decoding first feeds libFLAC a made-up stream header, then hands it the frames of one hunk after
 * another, with _source telling the callbacks where to read and write. Callbacks report trouble
 * through flags in their client struct, which encode and decode check after libFLAC returns.
 * Encoder and decoder are created on first use and kept between calls, so a FlacStream serves one
 * call at a time.
 */
#include "codecs/flac_stream.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <algorithm>
#include <cstring>
#include <new>

#include "util/error.h"

namespace tessaly {

namespace flacstream {

// Where the decoder reads from and writes to; one per decoder, re-aimed at every hunk.
struct DecodeSource {
    const uint8_t* header = nullptr;
    size_t headerSize = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0; // over header + data
    uint8_t* pcm = nullptr;
    size_t pcmBytes = 0;
    size_t pcmDone = 0;
    bool bigEndian = false;
    bool failed = false;
};

} // namespace flacstream

namespace {

using flacstream::DecodeSource;

struct EncodeSink {
    std::vector<uint8_t>* out;
    // Bounds the size of the whole vector, including bytes that were there before encoding.
    size_t limit;
    bool overflow = false;
};

FLAC__StreamEncoderWriteStatus writeFrames(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                           uint32_t samples, uint32_t, void* client) {
    auto* sink = static_cast<EncodeSink*>(client);
    // Metadata (marker, STREAMINFO, ...) arrives with samples == 0; CHD keeps only the frames.
    if (samples == 0)
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    // Reaching the limit already counts as overflow, and a chunk that would do so is not appended
    // at all.
    if (sink->out->size() + bytes >= sink->limit) {
        sink->overflow = true;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    sink->out->insert(sink->out->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Presents header and data as one stream. With a 42-byte header, position 40 and room for 100
// bytes, the loop copies 2 header bytes and then up to 98 data bytes.
FLAC__StreamDecoderReadStatus readInput(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    auto* src = static_cast<DecodeSource*>(client);
    const size_t total = src->headerSize + src->size;
    if (src->position >= total) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    size_t n = 0;
    while (n < *bytes && src->position < total) {
        const bool inHeader = src->position < src->headerSize;
        const uint8_t* from = inHeader ? src->header + src->position : src->data + (src->position - src->headerSize);
        const size_t available = inHeader ? src->headerSize - src->position : total - src->position;
        const size_t k = std::min(*bytes - n, available);
        std::memcpy(buffer + n, from, k);
        n += k;
        src->position += k;
    }
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// libFLAC needs this to report its decode position; it subtracts the bytes it has buffered but not
// yet used.
FLAC__StreamDecoderTellStatus tellInput(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
    *offset = static_cast<DecodeSource*>(client)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

template <bool BigEndian>
void interleave(const FLAC__int32* left, const FLAC__int32* right, uint32_t samples, uint8_t* out) {
    for (uint32_t i = 0; i < samples; ++i, out += 4) {
        // The cast keeps the low 16 bits: -2 becomes 0xFFFE, stored as FF FE big-endian or FE FF
        // little-endian.
        const auto l = uint16_t(left[i]);
        const auto r = uint16_t(right[i]);
        if (BigEndian) {
            out[0] = uint8_t(l >> 8), out[1] = uint8_t(l), out[2] = uint8_t(r >> 8), out[3] = uint8_t(r);
        } else {
            out[0] = uint8_t(l), out[1] = uint8_t(l >> 8), out[2] = uint8_t(r), out[3] = uint8_t(r >> 8);
        }
    }
}

FLAC__StreamDecoderWriteStatus writePcm(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void* client) {
    auto* src = static_cast<DecodeSource*>(client);
    const uint32_t n = frame->header.blocksize;
    // Anything but 16-bit stereo, or more samples than the hunk holds, is damage.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 || (src->pcmBytes - src->pcmDone) / 4 < n) {
        src->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    uint8_t* out = src->pcm + src->pcmDone;
    if (src->bigEndian)
        interleave<true>(buffer[0], buffer[1], n, out);
    else
        interleave<false>(buffer[0], buffer[1], n, out);
    src->pcmDone += size_t(n) * 4;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC itself resynchronises after an error such as a bad CRC and carries on, so the flag is
// what makes decode give up.
void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<DecodeSource*>(client)->failed = true;
}

} // namespace

FlacStream::FlacStream(const CodecOptions& options) : _options(options) {}

// Runs before the members are destroyed, so the source and header that the decoder points to are
// still alive.
FlacStream::~FlacStream() {
    if (_encoder)
        FLAC__stream_encoder_delete(_encoder);
    if (_decoder)
        FLAC__stream_decoder_delete(_decoder);
}

// With 19584 bytes and a limit of 2048 the size goes 4896, 2448, 1224.
uint32_t FlacStream::blockSize(uint32_t bytes, uint32_t limit) {
    uint32_t size = bytes / 4;
    while (size > limit)
        size /= 2;
    return size;
}

bool FlacStream::encode(const uint8_t* pcm, size_t bytes, bool bigEndian, uint32_t blockSize, std::vector<uint8_t>& out,
                        size_t limit) {
    if (!_encoder && !(_encoder = FLAC__stream_encoder_new()))
        throw std::bad_alloc();
    FLAC__StreamEncoder* e = _encoder;
    // libFLAC resets these settings whenever an encoder finishes, so they are applied on every
    // call.
    FLAC__stream_encoder_set_verify(e, false);
    FLAC__stream_encoder_set_channels(e, 2);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, 44100);
    // The level sets several parameters at once, so the individual overrides below have to follow
    // it.
    FLAC__stream_encoder_set_compression_level(e, uint32_t(_options.flacLevel));
    FLAC__stream_encoder_set_blocksize(e, _options.flacBlockSize ? _options.flacBlockSize : blockSize);
    FLAC__stream_encoder_set_streamable_subset(e, false);
    FLAC__stream_encoder_set_total_samples_estimate(e, 0);
    if (_options.flacMaxLpcOrder)
        FLAC__stream_encoder_set_max_lpc_order(e, _options.flacMaxLpcOrder);
    if (_options.flacExhaustiveModelSearch)
        FLAC__stream_encoder_set_do_exhaustive_model_search(e, true);
    if (_options.flacQlpCoeffPrecisionSearch)
        FLAC__stream_encoder_set_do_qlp_coeff_prec_search(e, true);
    if (_options.flacMaxResidualPartitionOrder)
        FLAC__stream_encoder_set_max_residual_partition_order(e, _options.flacMaxResidualPartitionOrder);

    // The encoder uses this address only until it is finished or deleted, which happens before the
    // function returns.
    EncodeSink sink{&out, limit};
    if (FLAC__stream_encoder_init_stream(e, writeFrames, nullptr, nullptr, nullptr, &sink) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        FLAC__stream_encoder_delete(_encoder);
        _encoder = nullptr;
        return false;
    }
    const size_t frames = bytes / 4;
    _samples.resize(frames * 2);
    for (size_t i = 0; i < frames * 2; ++i) {
        const uint8_t* p = pcm + 2 * i;
        // The int16_t cast restores the sign: bytes FF FE read big-endian become -2.
        _samples[i] = int16_t(bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
    }
    const bool ok = FLAC__stream_encoder_process_interleaved(e, _samples.data(), uint32_t(frames));
    // Finishing writes out the last block, so the limit can be hit here for the first time.
    const bool finished = FLAC__stream_encoder_finish(e);
    if (!(ok && finished && !sink.overflow)) {
        // An encoder stopped by its write callback does not start cleanly again.
        FLAC__stream_encoder_delete(_encoder);
        _encoder = nullptr;
        return false;
    }
    return true;
}

void FlacStream::_startDecoder(uint32_t blockSize) {
    if (_decoder && _decoderBlockSize == blockSize)
        return;
    if (!_decoder && !(_decoder = FLAC__stream_decoder_new()))
        throw std::bad_alloc();
    // A decoder must be finished before it can be initialised again, and before the source it
    // points to is replaced.
    FLAC__stream_decoder_finish(_decoder);
    _source = std::make_unique<DecodeSource>();
    // fLaC, a last-block STREAMINFO of 34 bytes: block sizes, frame sizes unknown, 44100 Hz, 2 ch, 16 bit. Read
    // once; after it the decoder takes frames from any hunk.
    _header.assign(42, 0);
    const uint8_t marker[8] = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
    std::memcpy(_header.data(), marker, sizeof marker);
    // Minimum and maximum block size are both set to it: 2352 is 0x0930, stored as 09 30 twice.
    _header[8] = _header[10] = uint8_t(blockSize >> 8);
    _header[9] = _header[11] = uint8_t(blockSize);
    const uint8_t rate[8] = {0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(_header.data() + 18, rate, sizeof rate);
    _source->header = _header.data();
    _source->headerSize = _header.size();
    // Cleared until the start succeeds, so a throw below makes the next call start over.
    _decoderBlockSize = 0;
    FLAC__stream_decoder_set_md5_checking(_decoder, false);
    if (FLAC__stream_decoder_init_stream(_decoder, readInput, nullptr, tellInput, nullptr, nullptr, writePcm, nullptr,
                                         onError, _source.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(_decoder) || _source->failed)
        throw Error(ErrorCode::Io, "FLAC decoder failed to start");
    _decoderBlockSize = blockSize;
}

size_t FlacStream::decode(const uint8_t* data, size_t size, uint32_t blockSize, bool bigEndian, uint8_t* pcm,
                          size_t bytes) {
    _startDecoder(blockSize);
    FLAC__StreamDecoder* d = _decoder;
    DecodeSource& src = *_source;
    // Positions count as if the header were read again, so that they are offsets into header + data.
    src.data = data;
    src.size = size;
    src.position = src.headerSize;
    src.pcm = pcm;
    src.pcmBytes = bytes;
    src.pcmDone = 0;
    src.bigEndian = bigEndian;
    src.failed = false;
    // Discards input libFLAC buffered from the previous hunk and returns it to looking for a
    // frame.
    bool ok = FLAC__stream_decoder_flush(d);
    // Stops once the hunk is full, without decoding further, since other data may follow the
    // frames.
    while (ok && !src.failed && src.pcmDone < bytes) {
        const FLAC__uint64 before = src.pcmDone;
        ok = FLAC__stream_decoder_process_single(d);
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(d);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
        // No output and no state from which another frame can start: further calls would not help.
        if (src.pcmDone == before && state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC &&
            state != FLAC__STREAM_DECODER_READ_FRAME)
            break;
    }
    FLAC__uint64 position = 0;
    const bool havePosition = ok && FLAC__stream_decoder_get_decode_position(d, &position);
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(d);
    if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_READ_FRAME &&
        state != FLAC__STREAM_DECODER_END_OF_STREAM && state != FLAC__STREAM_DECODER_ABORTED)
        _decoderBlockSize = 0; // a state flush cannot leave: start over next time
    // Thrown only after the restart flag above is settled, so a damaged hunk does not stop the
    // next one from decoding. The position range keeps the returned subtraction from wrapping.
    if (!ok || src.failed || src.pcmDone != bytes || !havePosition || position < src.headerSize ||
        position - src.headerSize > size)
        throw Error(ErrorCode::HunkCorrupt, "bad FLAC data");
    // With the 42-byte header, position 1042 means 1000 bytes of input were used.
    return size_t(position - src.headerSize);
}

} // namespace tessaly
