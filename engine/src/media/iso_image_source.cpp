/*
 * Serves a file of whole 2,048-byte sectors as the logical data of a DVD CHD. The path overload of
 * open wraps the path in an ImageFile and passes it on; the other checks the size, takes ownership
 * and adds the metadata entry, and read then goes straight to the file.
 */
#include "media/iso_image_source.h"

#include "codecs/fourcc.h"
#include "sheets/sheet_text.h"
#include "util/error.h"
#include "util/file_reader.h"

#include <algorithm>

namespace tessaly {

namespace {

// An image opened as every input is: a regular file or a block device (a disc in its drive).
class ImageFile : public TrackFile {
public:
    explicit ImageFile(const std::filesystem::path& path)
        : TrackFile(SheetText::utf8FromPath(path.filename())), _reader(path) {}

    uint64_t size() const override { return _reader.size(); }
    void read(uint64_t offset, std::span<uint8_t> out) override { _reader.readAt(offset, out); }

private:
    FileReader _reader;
};

} // namespace

std::unique_ptr<IsoImageSource> IsoImageSource::open(const std::filesystem::path& path) {
    return open(std::make_unique<ImageFile>(path));
}

std::unique_ptr<IsoImageSource> IsoImageSource::open(std::unique_ptr<TrackFile> file) {
    // Zero is a multiple of every sector size, so the test below would let an empty file through.
    if (file->size() == 0)
        throw Error(ErrorCode::InvalidArgument, "the image is empty");
    if (file->size() % sectorBytes != 0)
        throw Error(ErrorCode::InvalidArgument, "not a DVD image: its size is not a multiple of 2,048 bytes");
    std::unique_ptr<IsoImageSource> source(new IsoImageSource());
    source->_file = std::move(file);
    MetadataEntry marker;
    marker.tag = makeFourcc("DVD ");
    marker.flags = 1;
    // The payload is one zero byte, so the entry's data is not of zero length.
    marker.data = {0};
    source->_metadata.push_back(marker);
    return source;
}

void IsoImageSource::read(uint64_t offset, std::span<uint8_t> out) {
    _file->readZeroPadded(offset, out);
}

} // namespace tessaly
