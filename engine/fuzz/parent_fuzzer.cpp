/*
 * Entry point that gives each libFuzzer input to the parent/child harness.
 */
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessaly::fuzz::parentChild(data, size);
    return 0;
}
