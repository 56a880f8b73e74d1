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
    if (_open >= 0)
        ::close(_open);
    _open = -1;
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
    if (_open < 0 || _openIndex != file) {
        _close();
        // O_EXCL: the temporary must be ours alone.
        _open = ::open(entry.temporary.c_str(), O_WRONLY | O_CLOEXEC | (entry.created ? 0 : O_CREAT | O_EXCL), 0666);
        if (_open < 0)
            throw Error(ErrorCode::Io,
                        "cannot create \"" + SheetText::utf8FromPath(targetPath(file)) + "\" (" + reason() + ")");
        entry.created = true;
        _openIndex = file;
        if (!_writer.start(_open))
            _fail(file);
    }
    if (!_writer.append(data))
        _fail(file);
    _bytes += data.size();
}

void OutputFiles::_fail(size_t file) const {
    throw Error(ErrorCode::Io, "cannot write \"" + SheetText::utf8FromPath(targetPath(file)) + "\" (" + reason() + ")");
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
    if (_open < 0)
        return;
    const int fd = _open;
    _open = -1;
    const bool written = _writer.finish();
    const int error = errno;
    if (::close(fd) != 0 || !written) {
        if (!written)
            errno = error;
        _fail(_openIndex);
    }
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
