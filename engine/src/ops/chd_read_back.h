#pragma once

#include "container/chd_info.h"

#include <memory>
#include <vector>

namespace tessaly {

class ChdReader;
class JobControl;

// Reads a CHD that was just written back from the device, to check it before it is published.
class ChdReadBack {
public:
    // Flushes `file` (an open CHD), drops its cached pages so that its bytes come from the device, decodes it in
    // full with every check a read makes, and returns its per-track digests (see TrackDigests). Throws
    // Error(Corrupt) when it does not read back whole, Error(Io) when it cannot be flushed or read. A child is read
    // through `parent`.
    static std::vector<Sha1Digest> trackDigests(int file, JobControl& job,
                                                const std::shared_ptr<const ChdReader>& parent = nullptr);
};

} // namespace tessaly
