#pragma once

#include <array>
#include <cstdint>

// sRGB, CIE XYZ and L* conversions that the HCT colour space is built on. Colours are 32-bit ARGB;
// linear RGB and Y are on a 0..100 scale, L* (tone) on 0..100.
namespace ColorMath {

using Vec3 = std::array<double, 3>;

constexpr int redOf(uint32_t argb) {
    return (argb >> 16) & 0xFF;
}
constexpr int greenOf(uint32_t argb) {
    return (argb >> 8) & 0xFF;
}
constexpr int blueOf(uint32_t argb) {
    return argb & 0xFF;
}
constexpr uint32_t argbFromRgb(int r, int g, int b) {
    return 0xFF000000u | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

// An 8-bit sRGB channel as linear light, 0..100.
double linearized(int component);
// Linear light 0..100 back to an 8-bit channel, rounded and clamped.
int delinearized(double component);
// Linear light 0..100 to an unrounded channel value 0..255.
double trueDelinearized(double component);

Vec3 xyzFromArgb(uint32_t argb);
uint32_t argbFromLinrgb(const Vec3& linrgb);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(uint32_t argb);
uint32_t argbFromLstar(double lstar);

double sanitizeDegrees(double degrees);
Vec3 multiply(const Vec3& row, const std::array<Vec3, 3>& matrix);

} // namespace ColorMath
