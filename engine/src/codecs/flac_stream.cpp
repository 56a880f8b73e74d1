#include "codecs/flac_stream.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <algorithm>
#include <cstring>
#include <new>

#include "util/error.h"

namespace tessaly {

namespace {

struct EncodeSink {
    std::vector<uint8_t>* out;
    size_t limit;
    bool overflow = false;
};

FLAC__StreamEncoderWriteStatus writeFrames(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                           uint32_t samples, uint32_t, void* client) {
    auto* sink = static_cast<EncodeSink*>(client);
    // Metadata (marker, STREAMINFO, ...) arrives with samples == 0; CHD keeps only the frames.
    if (samples == 0)
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    if (sink->out->size() + bytes >= sink->limit) {
        sink->overflow = true;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    sink->out->insert(sink->out->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

struct DecodeSource {
    const uint8_t* header;
    size_t headerSize;
    const uint8_t* data;
    size_t size;
    size_t position = 0; // over header + data
    uint8_t* pcm;
    size_t pcmBytes;
    size_t pcmDone = 0;
    bool bigEndian;
    bool failed = false;
};

FLAC__StreamDecoderReadStatus readInput(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    auto* src = static_cast<DecodeSource*>(client);
    const size_t total = src->headerSize + src->size;
    if (src->position >= total) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    size_t n = 0;
    while (n < *bytes && src->position < total) {
        if (src->position < src->headerSize) {
            const size_t k = std::min(*bytes - n, src->headerSize - src->position);
            std::memcpy(buffer + n, src->header + src->position, k);
            n += k;
            src->position += k;
        } else {
            const size_t off = src->position - src->headerSize;
            const size_t k = std::min(*bytes - n, src->size - off);
            std::memcpy(buffer + n, src->data + off, k);
            n += k;
            src->position += k;
        }
    }
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus tellInput(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
    *offset = static_cast<DecodeSource*>(client)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus writePcm(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void* client) {
    auto* src = static_cast<DecodeSource*>(client);
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
        src->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const uint32_t n = frame->header.blocksize;
    for (uint32_t i = 0; i < n; ++i) {
        if (src->pcmDone + 4 > src->pcmBytes) {
            src->failed = true; // more samples than the hunk holds
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        uint8_t* p = src->pcm + src->pcmDone;
        for (int ch = 0; ch < 2; ++ch) {
            const uint16_t v = uint16_t(buffer[ch][i]);
            if (src->bigEndian) {
                p[2 * ch] = uint8_t(v >> 8);
                p[2 * ch + 1] = uint8_t(v);
            } else {
                p[2 * ch] = uint8_t(v);
                p[2 * ch + 1] = uint8_t(v >> 8);
            }
        }
        src->pcmDone += 4;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<DecodeSource*>(client)->failed = true;
}

} // namespace

FlacStream::FlacStream(const CodecOptions& options) : _options(options) {}

FlacStream::~FlacStream() {
    if (_encoder)
        FLAC__stream_encoder_delete(_encoder);
    if (_decoder)
        FLAC__stream_decoder_delete(_decoder);
}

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
    FLAC__stream_encoder_set_verify(e, false);
    FLAC__stream_encoder_set_channels(e, 2);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, 44100);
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
        _samples[i] = int16_t(bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
    }
    const bool ok = FLAC__stream_encoder_process_interleaved(e, _samples.data(), uint32_t(frames));
    const bool finished = FLAC__stream_encoder_finish(e);
    if (!(ok && finished && !sink.overflow)) {
        // An encoder stopped by its write callback does not start cleanly again.
        FLAC__stream_encoder_delete(_encoder);
        _encoder = nullptr;
        return false;
    }
    return true;
}

size_t FlacStream::decode(const uint8_t* data, size_t size, uint32_t blockSize, bool bigEndian, uint8_t* pcm,
                          size_t bytes) {
    if (!_decoder && !(_decoder = FLAC__stream_decoder_new()))
        throw std::bad_alloc();
    // fLaC, a last-block STREAMINFO of 34 bytes: block sizes, frame sizes unknown, 44100 Hz, 2 ch, 16 bit.
    uint8_t header[42] = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
    header[8] = uint8_t(blockSize >> 8);
    header[9] = uint8_t(blockSize);
    header[10] = uint8_t(blockSize >> 8);
    header[11] = uint8_t(blockSize);
    const uint8_t rate[8] = {0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(header + 18, rate, 8);

    DecodeSource src{header, sizeof header, data, size, 0, pcm, bytes, 0, bigEndian};
    FLAC__StreamDecoder* d = _decoder;
    FLAC__stream_decoder_set_md5_checking(d, false);
    if (FLAC__stream_decoder_init_stream(d, readInput, nullptr, tellInput, nullptr, nullptr, writePcm, nullptr, onError,
                                         &src) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        throw Error(ErrorCode::Io, "FLAC decoder failed to start");
    bool ok = FLAC__stream_decoder_process_until_end_of_metadata(d);
    while (ok && !src.failed && src.pcmDone < bytes) {
        const FLAC__uint64 before = src.pcmDone;
        ok = FLAC__stream_decoder_process_single(d);
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(d);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
        if (src.pcmDone == before && state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC &&
            state != FLAC__STREAM_DECODER_READ_FRAME)
            break;
    }
    FLAC__uint64 position = 0;
    const bool havePosition = FLAC__stream_decoder_get_decode_position(d, &position);
    FLAC__stream_decoder_finish(d);
    if (!ok || src.failed || src.pcmDone != bytes || !havePosition || position < sizeof header ||
        position - sizeof header > size)
        throw Error(ErrorCode::HunkCorrupt, "bad FLAC data");
    return size_t(position - sizeof header);
}

} // namespace tessaly
