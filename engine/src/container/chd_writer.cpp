#include "container/chd_writer.h"

#include "util/error.h"

namespace tessaly {

class ChdWriter::Impl {};

ChdWriter::ChdWriter(const std::filesystem::path&, const ChdWriterOptions&, JobControl&) {
    throw Error(ErrorCode::Unsupported, "Not implemented yet");
}
ChdWriter::~ChdWriter() = default;

} // namespace tessaly
