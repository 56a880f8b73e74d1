#include "container/chd_reader.h"

#include "util/error.h"

namespace tessaly {

class ChdReader::Impl {};

ChdReader::ChdReader(const std::filesystem::path&, const std::filesystem::path&) {
    throw Error(ErrorCode::Unsupported, "Not implemented yet");
}
ChdReader::~ChdReader() = default;

} // namespace tessaly
