#include "media/track_file.h"

#include "media/flac_track_file.h"
#include "media/wave_header.h"
#include "util/error.h"
#include "util/file_reader.h"

#include <algorithm>
#include <cstdio>

namespace tessaly {

namespace {

// A file on disk, read as it is.
class PlainTrackFile : public TrackFile {
public:
    PlainTrackFile(std::string name, std::FILE* file, uint64_t size)
        : TrackFile(std::move(name)), _file(file), _size(size) {}
    ~PlainTrackFile() override { std::fclose(_file); }

    uint64_t size() const override { return _size; }
    void read(uint64_t offset, std::span<uint8_t> out) override {
        if (offset > _size || out.size() > _size - offset)
            _fail("is shorter than its sheet says");
        if (_position != offset && fseeko(_file, static_cast<off_t>(offset), SEEK_SET) != 0)
            _fail("cannot be read");
        _position = UINT64_MAX;
        if (std::fread(out.data(), 1, out.size(), _file) != out.size())
            _fail("cannot be read");
        _position = offset + out.size();
    }

private:
    std::FILE* _file;
    uint64_t _size;
    uint64_t _position = UINT64_MAX;
};

// A byte range of another track file: the data chunk of a WAVE file.
class TrackFileWindow : public TrackFile {
public:
    TrackFileWindow(std::unique_ptr<TrackFile> whole, uint64_t start, uint64_t size)
        : TrackFile(whole->name()), _whole(std::move(whole)), _start(start), _size(size) {}

    uint64_t size() const override { return _size; }
    void read(uint64_t offset, std::span<uint8_t> out) override {
        if (offset > _size || out.size() > _size - offset)
            _fail("is shorter than its sheet says");
        _whole->read(_start + offset, out);
    }

private:
    std::unique_ptr<TrackFile> _whole;
    uint64_t _start;
    uint64_t _size;
};

} // namespace

void TrackFile::_fail(const std::string& what) const {
    throw Error(ErrorCode::Io, "track file \"" + _name + "\" " + what);
}

void TrackFile::readZeroPadded(uint64_t offset, std::span<uint8_t> out) {
    const uint64_t bytes = size();
    const size_t take = offset >= bytes ? 0 : static_cast<size_t>(std::min<uint64_t>(out.size(), bytes - offset));
    std::fill(out.begin() + take, out.end(), uint8_t(0));
    if (take > 0)
        read(offset, out.first(take));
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
    if (fseeko(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        throw Error(ErrorCode::Io, "cannot read track file \"" + name + "\"");
    }
    auto whole = std::make_unique<PlainTrackFile>(name, file, static_cast<uint64_t>(ftello(file)));
    if (!audio)
        return whole;
    if (startsAsFlac(*whole))
        return FlacTrackFile::open(path, name);
    return waveData(std::move(whole));
}

bool TrackFile::startsAsFlac(TrackFile& file) {
    uint8_t magic[4] = {};
    if (file.size() < sizeof magic)
        return false;
    file.read(0, magic);
    return std::equal(magic, magic + sizeof magic, "fLaC");
}

std::unique_ptr<TrackFile> TrackFile::waveData(std::unique_ptr<TrackFile> file) {
    const WaveHeader::DataChunk data = WaveHeader::read(*file);
    return std::make_unique<TrackFileWindow>(std::move(file), data.offset, data.size);
}

} // namespace tessaly
