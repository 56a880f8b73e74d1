#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// A subchannel patch file (.sbi): "SBI\0", then records of an absolute BCD time, a type and the Q bytes it
// replaces (type 1: Q0-Q9; type 2: Q3-Q5; type 3: Q7-Q9). Errors are Error(InvalidArgument) naming the offset;
// the caller names the file.
class SbiFile {
public:
    struct Record {
        uint32_t absolute = 0; // frames from 00:00:00 (LBA + 150)
        uint8_t type = 1;
        std::array<uint8_t, 10> bytes{}; // the first 10 (type 1) or 3 bytes count
    };

    // Far more than a disc's protection ever lists; a larger file is not a patch file.
    static constexpr uint64_t maxBytes = 1 << 20;

    static std::vector<Record> parse(std::span<const uint8_t> bytes);
    // Type 1 records as given.
    static std::vector<uint8_t> write(const std::vector<Record>& records);
    // Overwrites the Q bytes a record names in `q` (12 bytes).
    static void apply(const Record& record, uint8_t* q);
};

} // namespace tessaly
