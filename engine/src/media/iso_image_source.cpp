#include "media/iso_image_source.h"

#include "codecs/fourcc.h"
#include "util/error.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

std::unique_ptr<IsoImageSource> IsoImageSource::open(const std::filesystem::path& path) {
    std::unique_ptr<IsoImageSource> source(new IsoImageSource());
    std::error_code error;
    source->_size = std::filesystem::file_size(path, error);
    if (error)
        throw Error(ErrorCode::Io, "cannot read the file (" + error.message() + ")");
    if (source->_size == 0)
        throw Error(ErrorCode::InvalidArgument, "the image is empty");
    if (source->_size % sectorBytes != 0)
        throw Error(ErrorCode::InvalidArgument, "not a DVD image: its size is not a multiple of 2,048 bytes");
    source->_file = std::fopen(path.c_str(), "rb");
    if (!source->_file)
        throw Error(ErrorCode::Io, "cannot open the file");
    MetadataEntry marker;
    marker.tag = makeFourcc("DVD ");
    marker.flags = 1;
    marker.data = {0};
    source->_metadata.push_back(marker);
    return source;
}

IsoImageSource::~IsoImageSource() {
    if (_file)
        std::fclose(_file);
}

void IsoImageSource::read(uint64_t offset, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t(0));
    if (offset >= _size)
        return;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(out.size(), _size - offset));
    if (_position != offset && fseeko(_file, static_cast<off_t>(offset), SEEK_SET) != 0)
        throw Error(ErrorCode::Io, "cannot read the file");
    if (std::fread(out.data(), 1, take, _file) != take) {
        _position = UINT64_MAX;
        throw Error(ErrorCode::Io, "cannot read the file");
    }
    _position = offset + take;
}

} // namespace tessaly
