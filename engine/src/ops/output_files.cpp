#include "ops/output_files.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tessaly {

namespace {

std::atomic<uint64_t> temporaryCounter{0};

std::string reason() {
    return std::strerror(errno);
}

// Renames without ever replacing an existing target.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without the flag: a hard link fails when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

OutputFiles::OutputFiles(std::filesystem::path folder) : _folder(std::move(folder)) {}

OutputFiles::~OutputFiles() {
    if (_open)
        std::fclose(_open);
    _open = nullptr;
    if (!_committed)
        _removeAll();
}

size_t OutputFiles::add(const std::string& name) {
    const std::filesystem::path target = _folder / SheetText::pathFromUtf8(name);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        throw Error(ErrorCode::InvalidArgument,
                    "\"" + SheetText::utf8FromPath(target) + "\" already exists; nothing was written");
    for (const Entry& entry : _entries)
        if (entry.name == name)
            throw Error(ErrorCode::InvalidArgument, "two outputs would both be named \"" + name + "\"");
    Entry entry;
    entry.name = name;
    entry.temporary = _folder / SheetText::pathFromUtf8("." + name + ".tessaly-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(temporaryCounter++) + ".tmp");
    _entries.push_back(std::move(entry));
    return _entries.size() - 1;
}

void OutputFiles::write(size_t file, std::span<const uint8_t> data) {
    Entry& entry = _entries.at(file);
    if (!_open || _openIndex != file) {
        _close();
        // "x": the temporary must be ours alone.
        _open = std::fopen(entry.temporary.c_str(), entry.created ? "ab" : "wbx");
        if (!_open)
            throw Error(ErrorCode::Io,
                        "cannot create \"" + SheetText::utf8FromPath(targetPath(file)) + "\" (" + reason() + ")");
        entry.created = true;
        _openIndex = file;
        // Smaller than the runs callers hand over, so that those go to the file without another copy.
        _buffer.resize(256 << 10);
        std::setvbuf(_open, _buffer.data(), _IOFBF, _buffer.size());
    }
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), _open) != data.size())
        throw Error(ErrorCode::Io,
                    "cannot write \"" + SheetText::utf8FromPath(targetPath(file)) + "\" (" + reason() + ")");
    _bytes += data.size();
}

std::filesystem::path OutputFiles::reserveTemporary(size_t file) {
    Entry& entry = _entries.at(file);
    entry.created = true;
    return entry.temporary;
}

void OutputFiles::write(size_t file, std::string_view text) {
    write(file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void OutputFiles::_close() {
    if (!_open)
        return;
    std::FILE* file = _open;
    _open = nullptr;
    if (std::fclose(file) != 0)
        throw Error(ErrorCode::Io,
                    "cannot write \"" + SheetText::utf8FromPath(targetPath(_openIndex)) + "\" (" + reason() + ")");
}

void OutputFiles::commit() {
    _close();
    for (size_t i = 0; i < _entries.size(); ++i) {
        Entry& entry = _entries[i];
        if (!entry.created)
            write(i, std::span<const uint8_t>());
    }
    _close();
    for (size_t i = 0; i < _entries.size(); ++i) {
        Entry& entry = _entries[i];
        if (!renameNoReplace(entry.temporary, targetPath(i))) {
            const bool exists = errno == EEXIST;
            throw Error(exists ? ErrorCode::InvalidArgument : ErrorCode::Io,
                        "\"" + SheetText::utf8FromPath(targetPath(i)) + "\" " +
                            (exists ? std::string("appeared while writing; nothing was kept") : reason()));
        }
        entry.renamed = true;
    }
    _committed = true;
}

void OutputFiles::_removeAll() noexcept {
    for (size_t i = 0; i < _entries.size(); ++i) {
        const Entry& entry = _entries[i];
        std::error_code ignored;
        if (entry.renamed)
            std::filesystem::remove(targetPath(i), ignored);
        else if (entry.created)
            std::filesystem::remove(entry.temporary, ignored);
    }
}

} // namespace tessaly
