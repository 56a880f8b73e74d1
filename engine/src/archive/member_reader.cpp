/*
 * Serves reads at any offset from a stream that only moves forward. read() first copies what the
 * kept head of the current member holds, then opens the archive again if the target lies behind
 * the pass, walks to the member, skips to the offset and copies the rest. _position, _block and
 * _blockLeft describe one place in the stream and advance together in _consume(), which gets each
 * new block from _pull().
 */
#include "archive/member_reader.h"

#include "archive/archive_stream.h"
#include "archive/disc_archive.h"
#include "archive/libarchive_api.h"
#include "util/error.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

// Left unread at the end of a member that the next one follows: read through when no more than this.
constexpr uint64_t tailBytes = 1 << 20;

} // namespace

ArchiveMemberReader::ArchiveMemberReader(const DiscArchive& archive, JobControl& job) : _archive(archive), _job(job) {}

// Defined here because unique_ptr needs the complete ArchiveStream to delete it.
ArchiveMemberReader::~ArchiveMemberReader() = default;

void ArchiveMemberReader::read(size_t member, uint64_t offset, std::span<uint8_t> out) {
    uint8_t* dest = out.data();
    uint64_t left = out.size();
    // The head may serve only the start of a read: with 262144 bytes kept, 1000 bytes at 262000
    // take 144 from here and go on at offset 262144 below.
    if (member == _member && offset < _head.size()) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, _head.size() - offset));
        std::memcpy(dest, _head.data() + offset, take);
        dest += take;
        offset += take;
        left -= take;
    }
    if (left == 0)
        return;
    _guarded([&] {
        if (!_stream || member < _member || (member == _member && offset < _position))
            _restart(member);
        if (member != _member)
            _moveTo(member);
        // Compared by subtraction, so that a huge offset cannot wrap the sum of offset and length.
        if (offset > _size || left > _size - offset)
            throw DiscArchive::shorterThanListed(_stream->name());
        _consume(nullptr, offset - _position);
        _consume(dest, left);
        if (_position == _size)
            _checkEnd();
    });
}

void ArchiveMemberReader::finish() {
    if (_stream && _member != SIZE_MAX)
        _guarded([this] { _leaveMember(); });
}

template <typename Step> void ArchiveMemberReader::_guarded(Step step) {
    try {
        step();
    } catch (...) {
        // _block may still point into the dropped stream; _moveTo() clears it before the next use.
        _stream.reset();
        _member = SIZE_MAX;
        _head.clear();
        throw;
    }
}

void ArchiveMemberReader::_restart(size_t member) {
    if (_stream) {
        ++_restarts;
        _job.log(TESSALY_LOG_DEBUG, std::string("Opening the archive again to ") +
                                        (member == _member ? "go back in" : "reach") + " \"" +
                                        _archive.members().at(member).name + "\"");
    }
    _stream.reset();
    // Forgetting the member makes read() call _moveTo() even when the target is the member the old
    // pass was in.
    _member = SIZE_MAX;
    _stream = std::make_unique<ArchiveStream>(_archive.path(), _job);
}

void ArchiveMemberReader::_moveTo(size_t member) {
    if (_member != SIZE_MAX)
        _leaveMember();
    const DiscArchive::Member& listed = _archive.members().at(member);
    // The walk goes forward only, so the index must lie ahead, which read() ensures. Running out
    // of members, or meeting another name at that index, means the archive no longer matches its
    // listing.
    while (_stream->nextMember())
        if (_stream->member() == member) {
            if (_stream->name() != listed.name)
                break;
            if (listed.size == UINT64_MAX)
                throw DiscArchive::unknownSize(listed.name);
            _member = member;
            _size = listed.size;
            _position = 0;
            _ended = false;
            _block = nullptr;
            _blockLeft = 0;
            _head.clear();
            return;
        }
    throw DiscArchive::changed();
}

bool ArchiveMemberReader::_pull() {
    for (;;) {
        _stream->checkCancelled();
        const void* data = nullptr;
        size_t size = 0;
        la_int64_t at = 0;
        const int status = LibArchive::get().archive_read_data_block(_stream->get(), &data, &size, &at);
        if (status == ARCHIVE_EOF)
            return false;
        if (status != ARCHIVE_OK)
            _stream->fail(_stream->name());
        if (size == 0)
            continue;
        // Blocks are joined without regard to their offsets, so each must start exactly where the
        // last one ended.
        if (at < 0 || uint64_t(at) != _position)
            throw DiscArchive::changed();
        // _position never exceeds _size, so the subtraction cannot wrap.
        if (size > _size - _position)
            throw DiscArchive::longerThanListed(_stream->name());
        _block = static_cast<const uint8_t*>(data);
        _blockLeft = size;
        return true;
    }
}

void ArchiveMemberReader::_consume(uint8_t* out, uint64_t bytes) {
    while (bytes > 0) {
        if (_blockLeft == 0 && !_pull())
            throw DiscArchive::shorterThanListed(_stream->name());
        const size_t take = static_cast<size_t>(std::min<uint64_t>(bytes, _blockLeft));
        // Skipped bytes are kept too, so the head has no holes whatever offset was asked for
        // first.
        if (_position < headBytes) {
            const size_t kept = static_cast<size_t>(std::min<uint64_t>(take, headBytes - _position));
            _head.insert(_head.end(), _block, _block + kept);
        }
        if (out) {
            std::memcpy(out, _block, take);
            out += take;
        }
        _block += take;
        _blockLeft -= take;
        _position += take;
        bytes -= take;
    }
}

void ArchiveMemberReader::_checkEnd() {
    if (_ended)
        return;
    // With _position at _size, any further non-empty block already throws inside _pull().
    if (_blockLeft > 0 || _pull())
        throw DiscArchive::longerThanListed(_stream->name());
    _ended = true;
}

void ArchiveMemberReader::_leaveMember() {
    // With more than 1 MiB left, the member is left with its end unchecked rather than read
    // through.
    if (_ended || _size - _position > tailBytes)
        return;
    _consume(nullptr, _size - _position);
    _checkEnd();
}

} // namespace tessaly
