/*
 * Lists an archive's members once, then serves names, texts and unpacking from that list. Each
 * read opens a new ArchiveStream and walks from the start, matching members by their number, so
 * numbers stay valid only while the file is unchanged. The listed sizes act as limits: data that
 * runs over or falls short of them is an error. Both reading methods stop once the last wanted
 * member is done, which spares decompressing the rest.
 */
#include "archive/disc_archive.h"

#include "archive/archive_stream.h"
#include "archive/libarchive_api.h"
#include "sheets/sheet_text.h"
#include "util/ascii.h"
#include "util/error.h"
#include "util/job_control.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tessaly {

namespace {

constexpr uint64_t maxTextBytes = 1 << 20;

} // namespace

bool DiscArchive::isArchive(const std::filesystem::path& path) {
    const std::string extension = SheetText::lowerExtension(path);
    return extension == ".zip" || extension == ".7z";
}

DiscArchive::DiscArchive(const std::filesystem::path& path, JobControl& job) : _path(path) {
    ArchiveStream stream(path, job);
    while (stream.nextMember()) {
        stream.checkCancelled();
        // Set inside the loop because libarchive knows the format only after it has read a header.
        _zip = stream.isZip();
        // Streamed zips may not say; such members cannot be bounded and are refused on extraction.
        archive_entry* entry = stream.entry();
        const bool known =
            LibArchive::get().archive_entry_size_is_set(entry) && LibArchive::get().archive_entry_size(entry) >= 0;
        _members.push_back({stream.name(), known ? uint64_t(LibArchive::get().archive_entry_size(entry)) : UINT64_MAX});
    }
}

std::map<size_t, std::string> DiscArchive::readTexts(const std::set<size_t>& wanted, JobControl& job) const {
    std::map<size_t, std::string> texts;
    ArchiveStream stream(_path, job);
    while (texts.size() < wanted.size() && stream.nextMember()) {
        if (!wanted.count(stream.member()))
            continue;
        const uint64_t size = _members.at(stream.member()).size;
        // Tested before the string is allocated. An unknown size, UINT64_MAX, is refused here too.
        if (size > maxTextBytes)
            throw Error(ErrorCode::InvalidArgument, "holds \"" + stream.name() + "\", far too large for a sheet");
        std::string content(static_cast<size_t>(size), '\0');
        const la_ssize_t got = LibArchive::get().archive_read_data(stream.get(), content.data(), content.size());
        // Fewer bytes than listed count as damage even when libarchive reports no error. An empty
        // member passes with 0 of 0 bytes.
        if (got < 0 || static_cast<size_t>(got) != content.size())
            stream.fail(stream.name());
        texts.emplace(stream.member(), std::move(content));
    }
    return texts;
}

size_t DiscArchive::find(const std::string& name) const {
    for (size_t i = 0; i < _members.size(); ++i)
        if (_members[i].name == name)
            return i;
    // A second pass, so that an exact match anywhere beats an earlier one in other case: with
    // "A.BIN" at 0 and "a.bin" at 2, "a.bin" finds 2 and "A.bin" finds 0.
    const std::string lowered = asciiLower(name);
    for (size_t i = 0; i < _members.size(); ++i)
        if (asciiLower(_members[i].name) == lowered)
            return i;
    return std::string::npos;
}

// `wanted` maps a member's number to an open descriptor, which stays the caller's to close. On an
// error, targets may be left partly written.
void DiscArchive::extract(const std::map<size_t, int>& wanted, JobControl& job) const {
    uint64_t total = 0;
    // The cap lets up to 256 members of unknown size be added without wrapping. The total serves
    // progress only.
    for (const auto& [index, target] : wanted)
        total += std::min<uint64_t>(_members.at(index).size, UINT64_MAX / 256);
    ArchiveStream stream(_path, job);
    std::vector<uint8_t> block(1 << 16);
    uint64_t done = 0;
    size_t remaining = wanted.size();
    while (remaining > 0 && stream.nextMember()) {
        const auto it = wanted.find(stream.member());
        if (it == wanted.end())
            continue;
        --remaining;
        const std::string& name = stream.name();
        const uint64_t limit = _members.at(it->first).size;
        if (limit == UINT64_MAX)
            throw unknownSize(name);
        uint64_t written = 0;
        for (;;) {
            stream.checkCancelled();
            const la_ssize_t got = LibArchive::get().archive_read_data(stream.get(), block.data(), block.size());
            if (got < 0)
                stream.fail(name);
            if (got == 0)
                break;
            // `written` never exceeds `limit`, so the subtraction can't wrap, and the test comes
            // before writing, so no target grows past its listed size. With a limit of 100000, a
            // first block of 65536 leaves room for 34464.
            if (uint64_t(got) > limit - written)
                throw longerThanListed(name);
            for (size_t at = 0; at < size_t(got);) {
                // Writes at explicit offsets, so the descriptor's own position neither matters nor
                // moves. A short write resumes at `at`, and an interrupted one is repeated.
                const ssize_t n = ::pwrite(it->second, block.data() + at, size_t(got) - at, off_t(written + at));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw Error(ErrorCode::Io, "cannot unpack \"" + name + "\" (" + std::strerror(errno) + ")");
                at += size_t(n);
            }
            written += uint64_t(got);
            done += uint64_t(got);
            job.progress(done, total);
        }
        if (written != limit)
            throw shorterThanListed(name);
    }
    // The archive ended before every listed member turned up, so it no longer matches the listing.
    if (remaining > 0)
        throw changed();
}

// Like the other messages here, this one has no subject and reads properly only after the
// archive's name.
Error DiscArchive::unknownSize(const std::string& member) {
    return Error(ErrorCode::InvalidArgument, "does not give the size of \"" + member + "\"; unpack it by hand");
}

Error DiscArchive::longerThanListed(const std::string& member) {
    return Error(ErrorCode::InvalidArgument,
                 "is damaged: \"" + member + "\" holds more than the archive's listing says");
}

Error DiscArchive::shorterThanListed(const std::string& member) {
    return Error(ErrorCode::InvalidArgument, "is damaged: \"" + member + "\" is shorter than listed");
}

Error DiscArchive::changed() {
    return Error(ErrorCode::InvalidArgument, "changed while it was read");
}

} // namespace tessaly
