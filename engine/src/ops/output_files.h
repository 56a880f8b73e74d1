#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/append_writer.h"

namespace tessaly {

// The files one operation creates in a folder. Each is written under a short, unpredictable hidden name,
// created exclusively (never through a link planted there), and published by commit(): flushed to disk, renamed
// to its target without ever replacing an entry, in the order added (so a sheet added last appears last), then
// the folder flushed. Unless commit() succeeded, the destructor removes every file this object created,
// renamed ones included, so a failed or cancelled operation leaves nothing behind.
class OutputFiles {
public:
    enum class Existing {
        Refuse,         // a target that exists fails the operation
        AcceptIdentical // ...unless it holds exactly what would be written (what an interrupted run left)
    };

    // Throws Error(Io) when the folder cannot be opened.
    explicit OutputFiles(std::filesystem::path folder);
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Registers a target by bare file name and creates its temporary file. `bytes`, when known, is the size it
    // will have. Throws Error(InvalidArgument) naming it when it exists (and `existing` or its size rules out
    // that it is the same file), when two targets share a name, or when the name is too long for a file name.
    // Returns its handle.
    size_t add(const std::string& name, std::optional<uint64_t> bytes = std::nullopt,
               Existing existing = Existing::Refuse);
    // Appends to the target's temporary file. One buffer serves all targets.
    void write(size_t file, std::span<const uint8_t> data);
    void write(size_t file, std::string_view text);
    // The temporary file's descriptor, for a target that someone else writes (e.g. a CHD writer working on a
    // duplicate of it). It stays owned by this object.
    int descriptor(size_t file) const { return _entries.at(file).fd; }
    // Flushes every temporary to disk, renames each to its target in the order they were added, flushes the
    // folder. Throws Error naming a target that appeared meanwhile with other contents.
    void commit();

    std::filesystem::path targetPath(size_t file) const { return _folder / _entries.at(file).path; }
    const std::filesystem::path& folder() const { return _folder; }
    size_t count() const { return _entries.size(); }
    uint64_t bytesWritten() const { return _bytes; }

private:
    struct Entry {
        std::filesystem::path path; // the target's bare name
        Existing existing = Existing::Refuse;
        std::string temporary;
        int fd = -1;
        bool renamed = false;
    };

    void _flush();
    void _publish(Entry& entry);
    [[noreturn]] void _fail(const Entry& entry, const std::string& what) const;
    void _removeAll() noexcept;

    std::filesystem::path _folder;
    int _dir = -1;
    std::vector<Entry> _entries;
    AppendWriter _writer;
    size_t _writing = SIZE_MAX; // the target _writer serves
    uint64_t _bytes = 0;
    bool _committed = false;
};

} // namespace tessaly
