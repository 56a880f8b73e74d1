#pragma once

#include <cstdint>
#include <vector>

namespace tessaly::fixture {

// Packs a raw CD image (2,352-byte sectors, any mix of modes) as ECM: each sector whose sync, header, EDC and
// ECC regenerate bit for bit loses them; everything else is kept as plain bytes. Runs of one kind share a record.
class EcmPacker {
public:
    static std::vector<uint8_t> pack(const std::vector<uint8_t>& image);
};

} // namespace tessaly::fixture
