/*
 * Converts between the bytes of a patch file and Record values, and lays a record over Q data.
 * parse walks records of varying length and checks the remaining size before each read, so a
 * truncated file throws instead of being read past its end. write produces the ten-byte form only,
 * and apply picks the destination bytes from the record's type.
 */
#include "sheets/sbi_file.h"

#include "cd/subchannel.h"
#include "util/error.h"

#include <cstring>
#include <string>

namespace tessaly {

namespace {

constexpr uint8_t magic[4] = {'S', 'B', 'I', 0};

Error atOffset(size_t offset, const std::string& what) {
    return Error(ErrorCode::InvalidArgument, "the .sbi file " + what + " at byte " + std::to_string(offset));
}

} // namespace

std::vector<SbiFile::Record> SbiFile::parse(std::span<const uint8_t> bytes) {
    if (bytes.size() < sizeof magic || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
        throw Error(ErrorCode::InvalidArgument, "the .sbi file does not start with \"SBI\"");
    std::vector<Record> records;
    size_t pos = sizeof magic;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 4)
            throw atOffset(pos, "ends inside a record");
        Record record;
        const auto absolute = Subchannel::readMsf(bytes.data() + pos);
        if (!absolute)
            throw atOffset(pos, "holds a time that is not BCD minutes, seconds and frames");
        record.absolute = *absolute;
        record.type = bytes[pos + 3];
        // Checked here because the type decides the payload size below, and apply treats whatever
        // is not 1 or 2 as type 3.
        if (record.type < 1 || record.type > 3)
            throw atOffset(pos + 3, "holds record type " + std::to_string(record.type) + " (known: 1, 2, 3)");
        const size_t size = record.type == 1 ? 10 : 3;
        // The subtraction cannot wrap, as at least 4 bytes were found to remain. A type 1 record
        // spans 14 bytes in all, types 2 and 3 span 7.
        if (bytes.size() - pos - 4 < size)
            throw atOffset(pos, "ends inside a record");
        std::memcpy(record.bytes.data(), bytes.data() + pos + 4, size);
        records.push_back(record);
        pos += 4 + size;
    }
    return records;
}

std::vector<uint8_t> SbiFile::write(const std::vector<Record>& records) {
    std::vector<uint8_t> out(magic, magic + sizeof magic);
    for (const Record& record : records) {
        uint8_t head[4];
        Subchannel::writeMsf(head, record.absolute);
        // The type is fixed at 1 to match the ten bytes that follow, so n records give 4 + 14n
        // bytes.
        head[3] = 1;
        out.insert(out.end(), head, head + 4);
        out.insert(out.end(), record.bytes.begin(), record.bytes.end());
    }
    return out;
}

void SbiFile::apply(const Record& record, uint8_t* q) {
    switch (record.type) {
    case 1:
        std::memcpy(q, record.bytes.data(), 10);
        break;
    case 2:
        std::memcpy(q + 3, record.bytes.data(), 3);
        break;
    default:
        std::memcpy(q + 7, record.bytes.data(), 3);
        break;
    }
}

} // namespace tessaly
