#include "ops/chd_read_back.h"

#include "container/chd_reader.h"
#include "hash/track_digests.h"
#include "media/chd_media.h"
#include "util/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tessaly {

std::vector<Sha1Digest> ChdReadBack::trackDigests(int file, JobControl& job,
                                                  const std::shared_ptr<const ChdReader>& parent) {
    if (::fsync(file) != 0)
        throw Error(ErrorCode::Io, std::string("cannot flush the new CHD (") + std::strerror(errno) + ")");
    // Clean pages can be dropped: the reads below then come from the device, not from what was just written.
    ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    try {
        // Through the descriptor's own entry: the file may not have a name yet.
        ChdReader reader("/proc/self/fd/" + std::to_string(file));
        if (parent && reader.info().hasParent)
            reader.setParent(parent);
        const ChdMedia media = ChdMedia::classify(reader);
        TrackDigests digests(media.toc() ? &*media.toc() : nullptr);
        reader.readAllVerified([&digests](uint32_t, std::span<const uint8_t> data) { digests.feed(data); }, job);
        return digests.finish();
    } catch (const Error& error) {
        if (error.code() == ErrorCode::Cancelled)
            throw;
        throw Error(ErrorCode::Corrupt, "the new CHD does not read back as written (" + error.message() + ")");
    }
}

} // namespace tessaly
