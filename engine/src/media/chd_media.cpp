/*
 * Decides what a CHD holds by looking for metadata in a fixed order: track list, hard disk, DVD,
 * then A/V. The first match wins and Raw is what remains, so moving a test changes the result for
 * a CHD that carries several kinds of entry.
 */
#include "media/chd_media.h"

#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "util/error.h"

#include <cstdio>

namespace tessaly {

namespace {

// All four numbers must be read: "CYLS:615,HEADS:4,SECS:17,BPS:512" gives 615, 4, 17 and 512,
// while text that breaks off earlier gives nullopt.
std::optional<ChdMedia::Geometry> parseGeometry(const std::string& text) {
    ChdMedia::Geometry geometry;
    if (std::sscanf(text.c_str(), "CYLS:%u,HEADS:%u,SECS:%u,BPS:%u", &geometry.cylinders, &geometry.heads,
                    &geometry.sectors, &geometry.bytesPerSector) != 4)
        return std::nullopt;
    return geometry;
}

std::optional<ChdMedia::AudioVideo> parseAudioVideo(const std::string& text, uint32_t frames) {
    ChdMedia::AudioVideo av;
    unsigned fps = 0, fraction = 0, interlaced = 0;
    if (std::sscanf(text.c_str(), "FPS:%u.%u WIDTH:%u HEIGHT:%u INTERLACED:%u CHANNELS:%u SAMPLERATE:%u", &fps,
                    &fraction, &av.width, &av.height, &interlaced, &av.channels, &av.sampleRate) != 7 ||
        fps > 1000 || fraction > 999999)
        return std::nullopt;
    av.frames = frames;
    // "29.970000" is read as 29 and 970000, giving 29,970,000. The limits above keep the largest
    // result at 1,000,999,999, which fits 32 bits.
    av.microFps = fps * 1000000 + fraction;
    av.interlaced = interlaced != 0;
    return av;
}

} // namespace

void ChdMedia::requireImage() const {
    if (_kind == MediaKind::AudioVideo)
        throw Error(ErrorCode::Unsupported,
                    "is a laserdisc A/V CHD: video frames with their sound, not a disc or disk image; chdman's "
                    "extractld writes them out as a video file");
}

ChdMedia ChdMedia::classify(const ChdReader& reader) {
    ChdMedia media;
    media._toc = CdToc::fromMetadata([&reader](uint32_t tag, uint32_t index) -> std::optional<std::vector<uint8_t>> {
        if (const MetadataEntry* entry = reader.findMetadata(tag, index))
            return entry->data;
        return std::nullopt;
    });
    if (media._toc) {
        media._kind = media._toc->isGdrom() ? MediaKind::GdRom : MediaKind::Cd;
        // An image larger than its track list is accepted; a smaller one would leave frames with
        // no data behind them.
        if (media._toc->totalChdFrames() * CdToc::frameBytes > reader.info().logicalBytes)
            throw Error(ErrorCode::Corrupt, "The track list describes more data than the image holds");
        return media;
    }
    if (const MetadataEntry* entry = reader.findMetadata(makeFourcc("GDDD"))) {
        media._kind = MediaKind::HardDisk;
        // Unreadable text leaves the geometry empty, yet the CHD still counts as a hard disk.
        media._geometry = parseGeometry(entry->text());
        return media;
    }
    if (reader.findMetadata(makeFourcc("DVD "))) {
        media._kind = MediaKind::Dvd;
    } else if (const MetadataEntry* av = reader.findMetadata(makeFourcc("AVAV"))) {
        media._kind = MediaKind::AudioVideo;
        media._audioVideo = parseAudioVideo(av->text(), reader.info().hunkCount);
    } else if (reader.info().codecs[0] == fourcc::AvHuff) {
        media._kind = MediaKind::AudioVideo; // its AVAV entry is gone, but avhu codes nothing but A/V
    }
    return media;
}

} // namespace tessaly
