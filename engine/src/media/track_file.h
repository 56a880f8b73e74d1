#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tessaly {

// The bytes of one file a sheet names, as its tracks see them: a BINARY file as it is, or the 16-bit stereo
// 44.1 kHz PCM (little-endian) inside a RIFF WAVE or FLAC file. Reads at any offset; sequential reads are fast.
class TrackFile {
public:
    // `audio`: the sheet names it as a WAVE (or FLAC) file, told apart by its first bytes. Throws Error naming
    // `name`: missing, not a regular file, not readable, or audio in another format.
    static std::unique_ptr<TrackFile> open(const std::filesystem::path& path, const std::string& name, bool audio);
    // Whether `file` begins as a FLAC stream does.
    static bool startsAsFlac(TrackFile& file);
    // The sample data of the RIFF WAVE file whose bytes `file` holds; throws Error naming it when it holds
    // anything but CD audio.
    static std::unique_ptr<TrackFile> waveData(std::unique_ptr<TrackFile> file);
    virtual ~TrackFile() = default;

    virtual uint64_t size() const = 0;
    // Exactly out.size() bytes at `offset`; throws Error(Io) naming the file when they cannot be read.
    virtual void read(uint64_t offset, std::span<uint8_t> out) = 0;
    // As read(), but bytes past the end of the file read as zeros (images padded to a whole unit).
    void readZeroPadded(uint64_t offset, std::span<uint8_t> out);
    const std::string& name() const { return _name; }

protected:
    explicit TrackFile(std::string name) : _name(std::move(name)) {}
    [[noreturn]] void _fail(const std::string& what) const;

private:
    std::string _name;
};

// Opens a file a sheet names, as TrackFile::open does: the path resolved against the sheet's folder, the name as
// written, and whether the sheet names it as audio.
using TrackFileOpener =
    std::function<std::unique_ptr<TrackFile>(const std::filesystem::path& path, const std::string& name, bool audio)>;

} // namespace tessaly
