/*
 * Passes each libFuzzer input to discSheets, which catches the Errors its readers throw.
 */
#include "disc_sheet_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessaly::fuzz::discSheets(data, size);
    return 0;
}
