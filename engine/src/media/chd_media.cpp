#include "media/chd_media.h"

#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "util/error.h"

#include <cstdio>

namespace tessaly {

namespace {

std::optional<ChdMedia::Geometry> parseGeometry(const std::string& text) {
    ChdMedia::Geometry geometry;
    if (std::sscanf(text.c_str(), "CYLS:%u,HEADS:%u,SECS:%u,BPS:%u", &geometry.cylinders, &geometry.heads,
                    &geometry.sectors, &geometry.bytesPerSector) != 4)
        return std::nullopt;
    return geometry;
}

} // namespace

ChdMedia ChdMedia::classify(const ChdReader& reader) {
    ChdMedia media;
    media._toc = CdToc::fromMetadata([&reader](uint32_t tag, uint32_t index) -> std::optional<std::vector<uint8_t>> {
        if (const MetadataEntry* entry = reader.findMetadata(tag, index))
            return entry->data;
        return std::nullopt;
    });
    if (media._toc) {
        media._kind = media._toc->isGdrom() ? MediaKind::GdRom : MediaKind::Cd;
        if (media._toc->totalChdFrames() * CdToc::frameBytes > reader.info().logicalBytes)
            throw Error(ErrorCode::Corrupt, "The track list describes more data than the image holds");
        return media;
    }
    if (const MetadataEntry* entry = reader.findMetadata(makeFourcc("GDDD"))) {
        media._kind = MediaKind::HardDisk;
        media._geometry = parseGeometry(entry->text());
        return media;
    }
    if (reader.findMetadata(makeFourcc("DVD ")))
        media._kind = MediaKind::Dvd;
    return media;
}

} // namespace tessaly
