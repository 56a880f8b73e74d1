#pragma once

#include "util/ordered_pipeline.h"

namespace tessaly::fixture {

// A thread factory that starts `allowed` threads, then fails as a process at its thread limit does.
OrderedPipeline::ThreadFactory factoryAllowing(unsigned allowed);

} // namespace tessaly::fixture
