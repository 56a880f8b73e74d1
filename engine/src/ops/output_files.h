#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/append_writer.h"

namespace tessaly {

// The files one operation creates in a folder. Each is written under a hidden temporary name and renamed to
// its target by commit(), which never replaces an existing file. Unless commit() succeeded, the destructor
// removes every file this object created, renamed ones included, so a failed or cancelled operation leaves
// nothing behind.
class OutputFiles {
public:
    explicit OutputFiles(std::filesystem::path folder);
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Registers a target by bare file name; throws Error(InvalidArgument) naming it when it already exists.
    // Returns its handle for write().
    size_t add(const std::string& name);
    // Appends to the target's temporary file, creating it on first use. Writing to another target closes the
    // previous one's handle, so only one file is open at a time.
    void write(size_t file, std::span<const uint8_t> data);
    void write(size_t file, std::string_view text);
    // The temporary name for a target that someone else writes (e.g. a CHD writer); it counts as created.
    std::filesystem::path reserveTemporary(size_t file);
    // Closes everything and renames each temporary to its target, in the order they were added.
    void commit();

    std::filesystem::path targetPath(size_t file) const { return _folder / _entries.at(file).name; }
    const std::filesystem::path& folder() const { return _folder; }
    size_t count() const { return _entries.size(); }
    uint64_t bytesWritten() const { return _bytes; }

private:
    struct Entry {
        std::string name;
        std::filesystem::path temporary;
        bool created = false;
        bool renamed = false;
    };

    void _close();
    [[noreturn]] void _fail(size_t file) const;
    void _removeAll() noexcept;

    std::filesystem::path _folder;
    std::vector<Entry> _entries;
    int _open = -1;
    size_t _openIndex = 0;
    AppendWriter _writer;
    uint64_t _bytes = 0;
    bool _committed = false;
};

} // namespace tessaly
