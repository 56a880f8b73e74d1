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

class JobControl;

// The files one operation creates in a folder. Each is written to a file without a name (or, where the file
// system has none, under a short, unpredictable hidden name, created exclusively and locked while in use), and
// published by commit(): flushed to disk, given its target name without ever replacing an entry, in the order
// added (so a sheet added last appears last), then the folder flushed. Unless commit() succeeded, the destructor
// removes every file this object published, so a failed or cancelled operation leaves nothing behind; a killed
// one leaves at most the locked named temporaries, which the next operation writing named temporaries into the
// folder sweeps. Only such an operation lists the folder: where unnamed files work, nothing is left to sweep but
// what writers without them left, and they sweep when they next write; a job of thousands of discs into one
// folder would otherwise list it once per disc.
class OutputFiles {
public:
    enum class Existing {
        Refuse,         // a target that exists fails the operation
        AcceptIdentical // ...unless it holds exactly what would be written (what an interrupted run left)
    };
    enum class Temporaries {
        Unnamed, // unnamed where the file system allows, named otherwise
        Named    // always named (what file systems without unnamed files get)
    };

    // Throws Error(Io) when the folder cannot be opened. Before its first named temporary, sweeps the folder's
    // named temporaries that interrupted runs left, logging on `job` when it removes any.
    OutputFiles(std::filesystem::path folder, JobControl& job, Temporaries temporaries = Temporaries::Unnamed);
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
    // Drops a target: nothing is published under its name.
    void discard(size_t file);
    // Flushes every temporary to disk, renames each to its target in the order they were added, flushes the
    // folder. Throws Error naming a target that appeared meanwhile with other contents.
    void commit();

    std::filesystem::path targetPath(size_t file) const { return _folder / _entries.at(file).path; }
    const std::filesystem::path& folder() const { return _folder; }
    size_t count() const { return _entries.size(); }
    bool discarded(size_t file) const { return _entries.at(file).discarded; }
    // Bytes written through write() to the targets not discarded.
    uint64_t bytesWritten() const;

private:
    struct Entry {
        std::filesystem::path path; // the target's bare name
        Existing existing = Existing::Refuse;
        std::string temporary; // empty for an unnamed file
        int fd = -1;
        bool renamed = false;
        bool discarded = false;
        uint64_t bytes = 0; // written through write()
    };

    void _flush();
    void _publish(Entry& entry);
    [[noreturn]] void _fail(const Entry& entry, const std::string& what) const;
    void _removeAll() noexcept;
    int _create(std::string& temporary);
    void _sweep();

    std::filesystem::path _folder;
    JobControl& _job;
    int _dir = -1;
    bool _swept = false;
    bool _named = false; // unnamed files were refused here (or not wanted)
    std::vector<Entry> _entries;
    AppendWriter _writer;
    size_t _writing = SIZE_MAX; // the target _writer serves
    bool _committed = false;
};

} // namespace tessaly
