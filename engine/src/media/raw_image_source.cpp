#include "media/raw_image_source.h"

#include "container/chd_writer.h"
#include "util/error.h"

namespace tessaly {

std::unique_ptr<RawImageSource> RawImageSource::open(const std::filesystem::path& path, uint32_t unitBytes) {
    if (unitBytes == 0 || unitBytes > ChdWriter::MaxHunkBytes)
        throw Error(ErrorCode::InvalidArgument, "Unit size " + std::to_string(unitBytes) +
                                                    " is not possible: a unit lies within one hunk, of at most 1 MiB");
    std::unique_ptr<RawImageSource> source(new RawImageSource());
    source->_file = TrackFile::open(path, path.filename().string(), false);
    source->_unitBytes = unitBytes;
    return source;
}

} // namespace tessaly
