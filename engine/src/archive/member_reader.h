#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tessaly {

class ArchiveStream;
class DiscArchive;
class JobControl;

// Reads members of an archive straight from it, without unpacking them: one libarchive pass moving forward
// through the archive, shared by the track files of every disc made from it. A read behind the pass is served
// from the current member's first bytes, kept for the look the platform detector takes at a disc's first
// sectors; otherwise a new pass walks to the member again. That is cheap in a zip, which reaches members
// directly; in a 7z it decompresses again all that lies before the member in its solid block.
class ArchiveMemberReader {
public:
    static constexpr size_t headBytes = 256 << 10;

    ArchiveMemberReader(const DiscArchive& archive, JobControl& job);
    ~ArchiveMemberReader();
    ArchiveMemberReader(const ArchiveMemberReader&) = delete;
    ArchiveMemberReader& operator=(const ArchiveMemberReader&) = delete;

    // Exactly out.size() bytes of `member` at `offset`, within its listed size. Throws Error naming the member
    // when its data is damaged, or shorter or longer than listed; Error(Cancelled) within a block of data.
    void read(size_t member, uint64_t offset, std::span<uint8_t> out);
    // Reads through the rest of the current member when little is left (a partial sector, chunks after a
    // WAVE's data), so that its length and checksum are checked as those of a member read to its end are.
    void finish();
    // Passes started again to read behind the current one.
    unsigned restarts() const { return _restarts; }

private:
    // Runs a step of the pass; when it throws, the pass is dropped and the next read starts another.
    template <typename Step> void _guarded(Step step);
    void _restart(size_t member);
    void _moveTo(size_t member);
    // The next block of the current member into _block; false at its end.
    bool _pull();
    // Consumes `bytes` of the current member, copying them to `out` unless it is null.
    void _consume(uint8_t* out, uint64_t bytes);
    // At the listed size: the member must end there.
    void _checkEnd();
    void _leaveMember();

    const DiscArchive& _archive;
    JobControl& _job;
    std::unique_ptr<ArchiveStream> _stream;
    size_t _member = SIZE_MAX;
    uint64_t _size = 0;     // the current member's listed size
    uint64_t _position = 0; // its bytes consumed so far
    bool _ended = false;    // its end was reached and checked
    const uint8_t* _block = nullptr;
    size_t _blockLeft = 0;
    std::vector<uint8_t> _head; // its first bytes consumed, up to headBytes
    unsigned _restarts = 0;
};

} // namespace tessaly
