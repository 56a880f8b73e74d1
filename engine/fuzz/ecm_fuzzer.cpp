/*
 * Entry point through which libFuzzer hands each input to the ECM harness.
 */
#include "disc_format_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessaly::fuzz::ecm(data, size);
    return 0;
}
