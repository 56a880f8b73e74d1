#include "media/iso_image_source.h"

#include "codecs/fourcc.h"
#include "util/error.h"
#include "util/file_reader.h"

#include <algorithm>

namespace tessaly {

std::unique_ptr<IsoImageSource> IsoImageSource::open(const std::filesystem::path& path) {
    std::unique_ptr<IsoImageSource> source(new IsoImageSource());
    source->_file = std::make_unique<FileReader>(path);
    source->_size = source->_file->size();
    if (source->_size == 0)
        throw Error(ErrorCode::InvalidArgument, "the image is empty");
    if (source->_size % sectorBytes != 0)
        throw Error(ErrorCode::InvalidArgument, "not a DVD image: its size is not a multiple of 2,048 bytes");
    MetadataEntry marker;
    marker.tag = makeFourcc("DVD ");
    marker.flags = 1;
    marker.data = {0};
    source->_metadata.push_back(marker);
    return source;
}

IsoImageSource::~IsoImageSource() = default;

void IsoImageSource::read(uint64_t offset, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t(0));
    if (offset >= _size)
        return;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(out.size(), _size - offset));
    _file->readAt(offset, out.first(take));
}

} // namespace tessaly
