/*
 * Presents a flat disk image as the logical data of a hard-disk CHD. The path overload of open
 * hands a TrackFile to the other, which checks the size, turns away disc images by their content,
 * and then derives the geometry, the logical size and the GDDD text from the sector count. After
 * that, read passes requests straight to the file that the source owns.
 */
#include "media/hard_disk_image_source.h"

#include "cd/cd_sector.h"
#include "codecs/fourcc.h"
#include "util/error.h"

#include <algorithm>

namespace tessaly {

namespace {

// Cylinders are stored in 32 bits; larger counts are no disk image.
constexpr uint64_t maxSectors = uint64_t(UINT32_MAX) * 4;

} // namespace

// The match is exact, so the caller lowers the case first and keeps the leading dot.
bool HardDiskImageSource::isHardDiskExtension(const std::string& lowerExtension) {
    return lowerExtension == ".img" || lowerExtension == ".hdd" || lowerExtension == ".hd" || lowerExtension == ".ima";
}

// For example, 1,000 sectors give 50 sectors per track, 10 heads and 2 cylinders, as no larger
// track length fits. A count of 5 has no pair, so 6 is tried and gives 3 sectors, 2 heads and 1
// cylinder.
HardDiskImageSource::Geometry HardDiskImageSource::geometryFor(uint64_t sectorCount) {
    // Every count of 4 or more finds a pair within a few steps (an even count divides by 2 × 2).
    for (uint64_t total = std::max<uint64_t>(sectorCount, 4);; ++total)
        for (uint32_t sectors = 63; sectors >= 2; --sectors)
            for (uint32_t heads = 16; heads >= 2; --heads)
                if (total % (uint64_t(sectors) * heads) == 0)
                    return {static_cast<uint32_t>(total / (uint64_t(sectors) * heads)), heads, sectors};
}

std::unique_ptr<HardDiskImageSource> HardDiskImageSource::open(const std::filesystem::path& path,
                                                               uint32_t sectorBytes) {
    return open(TrackFile::open(path, path.filename().string(), false), sectorBytes);
}

std::unique_ptr<HardDiskImageSource> HardDiskImageSource::open(std::unique_ptr<TrackFile> file, uint32_t sectorBytes) {
    if (sectorBytes == 0)
        sectorBytes = 512;
    if (sectorBytes > 65536)
        throw Error(ErrorCode::InvalidArgument,
                    "a hard-disk sector of " + std::to_string(sectorBytes) + " bytes is not possible");
    if (file->size() == 0)
        throw Error(ErrorCode::InvalidArgument, "the image is empty");
    if (file->size() % sectorBytes != 0)
        throw Error(ErrorCode::InvalidArgument, "not a hard-disk image: its size is not a multiple of the " +
                                                    std::to_string(sectorBytes) + "-byte sector");
    // With at least 2 heads and 2 sectors, cylinders are at most a quarter of the total, so this
    // limit keeps geometryFor's cast to 32 bits from truncating.
    if (file->size() / sectorBytes > maxSectors)
        throw Error(ErrorCode::InvalidArgument, "the image is too large for a hard-disk CHD");
    // Disc images share the .img extension: a CD's raw sectors or an ISO 9660 volume would become a disk no
    // emulator reads as the disc it is.
    uint8_t head[cdsector::SyncBytes] = {};
    if (file->size() >= sizeof head) {
        file->read(0, head);
        if (cdsector::hasSync(head))
            throw Error(ErrorCode::InvalidArgument,
                        "this is a CD image of raw sectors, not a hard-disk image; create from its .cue or .ccd");
    }
    // Byte 0x8001 is 16 × 2,048 + 1: the identifier after the type byte of the volume descriptor
    // in sector 16. Shorter images skip the test.
    uint8_t volume[5] = {};
    if (file->size() >= 0x8001 + sizeof volume) {
        file->read(0x8001, volume);
        if (std::equal(volume, volume + sizeof volume, "CD001"))
            throw Error(ErrorCode::InvalidArgument,
                        "this is a disc image (ISO 9660), not a hard-disk image; name it .iso to create from it");
    }
    std::unique_ptr<HardDiskImageSource> source(new HardDiskImageSource());
    source->_sectorBytes = sectorBytes;
    source->_geometry = geometryFor(file->size() / sectorBytes);
    const Geometry& g = source->_geometry;
    // Taken from the geometry, not the file: 5 sectors of 512 bytes become 6, or 3,072 bytes.
    source->_logicalBytes = uint64_t(g.cylinders) * g.heads * g.sectors * sectorBytes;
    source->_file = std::move(file);
    const std::string text = "CYLS:" + std::to_string(g.cylinders) + ",HEADS:" + std::to_string(g.heads) +
                             ",SECS:" + std::to_string(g.sectors) + ",BPS:" + std::to_string(sectorBytes);
    source->_metadata.push_back(MetadataEntry::fromText(makeFourcc("GDDD"), text));
    return source;
}

void HardDiskImageSource::read(uint64_t offset, std::span<uint8_t> out) {
    // Sectors added to round the geometry up read as zeros.
    _file->readZeroPadded(offset, out);
}

} // namespace tessaly
