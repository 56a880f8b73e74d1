#include "codecs/hunk_codec.h"

#include "codecs/fourcc.h"
#include "util/error.h"

namespace tessaly {

std::unique_ptr<HunkCodec> HunkCodec::create(uint32_t tag, uint32_t, const CodecOptions&) {
    throw Error(ErrorCode::Unsupported, "Unsupported codec " + fourccName(tag));
}

} // namespace tessaly
