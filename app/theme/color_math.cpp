/*
 * Converts between 8-bit sRGB, linear light, XYZ and L* with stateless functions. Packed colours
 * are linearized per channel and multiplied into XYZ, whose middle component Y gives L*; the way
 * back ends in delinearized(), which rounds and clamps.
 */
#include "theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace ColorMath {

namespace {

const std::array<Vec3, 3> kSrgbToXyz = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

// CIE L* companding: a cube root above the threshold, a straight line below it.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t) {
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInvf(double ft) {
    // The two branches meet at L* 8, where ft is 24/116 and its cube equals kEpsilon. L* 50 gives
    // ft 0.569 and a cube of 0.184, so yFromLstar() returns about 18.4.
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

} // namespace

double linearized(int component) {
    const double normalized = component / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double component) {
    const double normalized = component / 100.0;
    // Negative input takes the straight branch, so pow() never sees a negative base.
    const double value = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

int delinearized(double component) {
    return std::clamp(int(std::round(trueDelinearized(component))), 0, 255);
}

Vec3 xyzFromArgb(uint32_t argb) {
    const Vec3 linear = {linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
    return multiply(linear, kSrgbToXyz);
}

uint32_t argbFromLinrgb(const Vec3& linrgb) {
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double yFromLstar(double lstar) {
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(uint32_t argb) {
    return lstarFromY(xyzFromArgb(argb)[1]);
}

uint32_t argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

double sanitizeDegrees(double degrees) {
    // fmod keeps the sign of its input: -30 stays -30 here and becomes 330 below.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

Vec3 multiply(const Vec3& row, const std::array<Vec3, 3>& matrix) {
    Vec3 out{};
    // Each output is the dot product of the vector with one matrix row, so the matrix acts on a
    // column vector.
    for (int i = 0; i < 3; ++i)
        out[i] = row[0] * matrix[i][0] + row[1] * matrix[i][1] + row[2] * matrix[i][2];
    return out;
}

} // namespace ColorMath
