#pragma once

#include <cstdint>

// Finds the sRGB colour with a given HCT hue, chroma and tone. When the chroma is out of gamut for that
// hue and tone, the result keeps hue and tone exactly and has the largest chroma sRGB allows.
namespace HctSolver {

uint32_t solveToArgb(double hueDegrees, double chroma, double tone);

} // namespace HctSolver
