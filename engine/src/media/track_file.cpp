#include "media/track_file.h"

#include "media/flac_track_file.h"
#include "media/wave_header.h"
#include "util/error.h"
#include "util/file_reader.h"

#include <cstdio>

namespace tessaly {

namespace {

// A byte range of a file read as it is: a whole BINARY file, or the data chunk of a WAVE file.
class PlainTrackFile : public TrackFile {
public:
    PlainTrackFile(std::string name, std::FILE* file, uint64_t start, uint64_t size)
        : TrackFile(std::move(name)), _file(file), _start(start), _size(size) {}
    ~PlainTrackFile() override { std::fclose(_file); }

    uint64_t size() const override { return _size; }
    void read(uint64_t offset, std::span<uint8_t> out) override {
        if (offset > _size || out.size() > _size - offset)
            _fail("is shorter than its sheet says");
        if (_position != offset && fseeko(_file, static_cast<off_t>(_start + offset), SEEK_SET) != 0)
            _fail("cannot be read");
        _position = UINT64_MAX;
        if (std::fread(out.data(), 1, out.size(), _file) != out.size())
            _fail("cannot be read");
        _position = offset + out.size();
    }

private:
    std::FILE* _file;
    uint64_t _start;
    uint64_t _size;
    uint64_t _position = UINT64_MAX;
};

} // namespace

void TrackFile::_fail(const std::string& what) const {
    throw Error(ErrorCode::Io, "track file \"" + _name + "\" " + what);
}

std::unique_ptr<TrackFile> TrackFile::open(const std::filesystem::path& path, const std::string& name, bool audio) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        throw Error(ErrorCode::Io, "track file \"" + name + "\" is missing");
    if (!std::filesystem::is_regular_file(status))
        throw Error(ErrorCode::Io, "track file \"" + name + "\" is not a regular file");
    std::FILE* file = nullptr;
    try {
        file = FileReader::openStream(path);
    } catch (const Error& error) {
        throw Error(ErrorCode::Io, "cannot open track file \"" + name + "\" (" + error.message() + ")");
    }
    try {
        if (fseeko(file, 0, SEEK_END) != 0)
            throw Error(ErrorCode::Io, "cannot read track file \"" + name + "\"");
        const uint64_t size = static_cast<uint64_t>(ftello(file));
        if (!audio)
            return std::make_unique<PlainTrackFile>(name, file, 0, size);
        uint8_t magic[4] = {};
        std::rewind(file);
        if (std::fread(magic, 1, 4, file) == 4 && std::equal(magic, magic + 4, "fLaC")) {
            std::fclose(file);
            file = nullptr;
            return FlacTrackFile::open(path, name);
        }
        const WaveHeader::DataChunk data = WaveHeader::read(file, size, name);
        return std::make_unique<PlainTrackFile>(name, file, data.offset, data.size);
    } catch (...) {
        if (file)
            std::fclose(file);
        throw;
    }
}

} // namespace tessaly
