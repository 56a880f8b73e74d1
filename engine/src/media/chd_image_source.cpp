/*
 * Replays an existing CHD as input for a new one. open classifies the media and settles the
 * metadata once; read then copies from decoded hunks, feeds the stored bytes to a running SHA-1
 * and finally swaps audio where needed. The cached hunk and the hash position carry over between
 * reads, so the check completes when reads run in order from byte 0 to the end.
 */
#include "media/chd_image_source.h"

#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "media/chd_input.h"
#include "util/error.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

// Current tags count as well as legacy ones, so a CHD that mixes them still ends up with a single
// track list.
bool isTrackTag(uint32_t tag) {
    return tag == makeFourcc("CHCD") || tag == makeFourcc("CHTR") || tag == makeFourcc("CHT2") ||
           tag == makeFourcc("CHGT") || tag == makeFourcc("CHGD");
}

} // namespace

std::unique_ptr<ChdImageSource> ChdImageSource::open(const std::filesystem::path& path, JobControl& job,
                                                     ParentFinder& parents) {
    std::unique_ptr<ChdImageSource> source(new ChdImageSource());
    source->_reader = ChdInput::openForData(path, job, parents);
    source->_media = ChdMedia::classify(*source->_reader);
    source->_media.requireImage();
    source->_toc = source->_media.toc();
    const auto& entries = source->_reader->metadata();
    const bool legacy = std::any_of(entries.begin(), entries.end(), [](const MetadataEntry& entry) {
        return entry.tag == makeFourcc("CHCD") || entry.tag == makeFourcc("CHTR") || entry.tag == makeFourcc("CHGT");
    });
    if (source->_toc && legacy) {
        // Rewrite the whole track list in the current form, where the first track entry stood.
        source->_swapLittleEndianAudio = source->_toc->audioLittleEndian();
        // The rebuilt CdToc gets just the tracks and the disc kind, so the audio byte order has to
        // be taken from the old one first.
        source->_toc = CdToc(source->_toc->tracks(), source->_toc->isGdrom());
        // Entries A, CHTR, CHTR, B come out as A, CHT2, CHT2, B: the first track entry writes the
        // full list and later ones are dropped.
        bool written = false;
        for (const MetadataEntry& entry : entries) {
            if (!isTrackTag(entry.tag)) {
                source->_metadata.push_back(entry);
                continue;
            }
            if (written)
                continue;
            written = true;
            for (const std::string& text : source->_toc->metadataTexts())
                source->_metadata.push_back(MetadataEntry::fromText(source->_toc->metadataTag(), text));
        }
    } else {
        source->_metadata = entries;
    }
    return source;
}

// Defined here because destroying the unique_ptr needs ChdReader as a complete type, which the
// header only declares.
ChdImageSource::~ChdImageSource() = default;

std::vector<std::string> ChdImageSource::parentFiles() const {
    return ChdInput::parentFiles(*_reader);
}

uint64_t ChdImageSource::logicalBytes() const {
    return _reader->info().logicalBytes;
}
uint32_t ChdImageSource::unitBytes() const {
    return _reader->info().unitBytes;
}
uint32_t ChdImageSource::defaultHunkBytes() const {
    // Discs get the usual hunk of their media (old CD files often used 4 frames); other data keeps its own.
    if (isDisc(kind()) && unitBytes() == CdToc::frameBytes)
        return 8 * CdToc::frameBytes;
    if (kind() == MediaKind::Dvd && unitBytes() == 2048)
        return 2 * 2048;
    return _reader->info().hunkBytes;
}

void ChdImageSource::read(uint64_t offset, std::span<uint8_t> out) {
    const ChdInfo& info = _reader->info();
    std::fill(out.begin(), out.end(), uint8_t(0));
    // Bytes past the logical end keep the zeros of the fill and stay out of the hash.
    const uint64_t end = std::min<uint64_t>(offset + out.size(), info.logicalBytes);
    uint64_t position = offset;
    _hunk.resize(info.hunkBytes);
    while (position < end) {
        const uint32_t hunk = static_cast<uint32_t>(position / info.hunkBytes);
        const uint32_t within = static_cast<uint32_t>(position % info.hunkBytes);
        if (hunk != _cachedHunk) {
            // Cleared before the read: if readHunk throws, a half-written buffer is not taken for
            // a cached hunk later.
            _cachedHunk = UINT32_MAX;
            _reader->readHunk(hunk, _hunk);
            _cachedHunk = hunk;
        }
        const uint64_t take = std::min<uint64_t>(end - position, info.hunkBytes - within);
        std::memcpy(out.data() + (position - offset), _hunk.data() + within, take);
        position += take;
    }
    // A read from the start begins the check again (the platform detector reads a few sectors first).
    if (offset == 0 && _hashedBytes != 0) {
        _sha1.finish();
        _hashedBytes = 0;
    }
    // Hashes a read only when it starts where the hash stands: after bytes 0 to 99, a read at 200
    // is returned unhashed and one at 100 continues. This has to precede the swap, as the CHD's
    // SHA-1 covers the bytes as stored.
    if (offset == _hashedBytes && end > offset) {
        _sha1.update(out.data(), size_t(end - offset));
        _hashedBytes = end;
        if (_hashedBytes == info.logicalBytes)
            _reader->verify(_sha1.finish());
    }
    if (_swapLittleEndianAudio)
        _swapAudio(offset, out);
}

void ChdImageSource::_swapAudio(uint64_t offset, std::span<uint8_t> out) const {
    constexpr uint64_t frameBytes = CdToc::frameBytes;
    const auto& tracks = _toc->tracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].isAudio())
            continue;
        const uint64_t first = _toc->chdFrameStart(i) * frameBytes;
        // Counts the track's own frames, so alignment frames after it are left out.
        const uint64_t last = first + uint64_t(tracks[i].frames) * frameBytes;
        // Reads are whole hunks, so samples never straddle two calls.
        const uint64_t from = std::max(first, offset + offset % 2);
        const uint64_t to = std::min(last, offset + out.size());
        // Within a frame just the first sectorBytes are samples; the bytes after them keep their
        // order.
        for (uint64_t pos = from; pos + 1 < to; pos += 2)
            if ((pos - first) % frameBytes < CdToc::sectorBytes)
                std::swap(out[pos - offset], out[pos + 1 - offset]);
    }
}

} // namespace tessaly
