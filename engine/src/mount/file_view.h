#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace tessaly {

// One file of a mount: a name, a size fixed when the mount is made, and bytes made on demand from a CHD's
// logical data (or held as text). read() may run on several threads at once.
class FileView {
public:
    explicit FileView(std::string name) : _name(std::move(name)) {}
    virtual ~FileView() = default;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    const std::string& name() const { return _name; }
    virtual uint64_t size() const = 0;
    // Bytes [offset, offset + out.size()), within size(). Throws Error (DamagedHunk for a hunk that fails its
    // check).
    virtual void read(uint64_t offset, std::span<uint8_t> out) const = 0;
    // The span of the CHD's logical bytes that the file's bytes [offset, offset + size) come from, for reading
    // ahead; nullopt when they come from none.
    virtual std::optional<std::pair<uint64_t, uint64_t>> source(uint64_t offset, uint64_t size) const = 0;
    // The CHD's tracks the file's bytes come from, [first, end), to name damage by.
    virtual std::pair<size_t, size_t> tracks() const = 0;

private:
    std::string _name;
};

} // namespace tessaly
