/*
 * Derives the constants of the CAM16 colour model from a white point, a luminance, a background
 * and a surround, and shares one read-only set. The order inside make matters: the white's
 * response aw comes last because it needs rgbD, fl and nbb.
 */
#include "theme/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

ViewingConditions make() {
    const ColorMath::Vec3 whitePoint = {95.047, 100.0, 108.883};
    const double adaptingLuminance = 200.0 / std::numbers::pi * ColorMath::yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;

    // CAT16 cone responses of the white point.
    const double rW = 0.401288 * whitePoint[0] + 0.650173 * whitePoint[1] - 0.051461 * whitePoint[2];
    const double gW = -0.250268 * whitePoint[0] + 1.204414 * whitePoint[1] + 0.045854 * whitePoint[2];
    const double bW = -0.002079 * whitePoint[0] + 0.048952 * whitePoint[1] + 0.953127 * whitePoint[2];

    const double f = 0.8 + surround / 10.0;
    // With surround 2.0, f is 1.0, so the first branch is taken and c comes out at 0.69.
    const double c = f >= 0.9 ? std::lerp(0.59, 0.69, (f - 0.9) * 10.0) : std::lerp(0.525, 0.59, (f - 0.8) * 10.0);
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);

    ViewingConditions vc;
    vc.nc = f;
    vc.c = c;
    // d is the degree of adaptation: at 1 each factor would scale the white's cone response to
    // exactly 100, at 0 it would be 1 and change nothing.
    vc.rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);
    vc.n = ColorMath::yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;

    const double cones[3] = {rW, gW, bW};
    double adapted[3];
    for (int i = 0; i < 3; ++i) {
        // The same compression applies to each cone; the quotient below keeps the response under
        // 400 however large the input grows.
        const double factor = std::pow(vc.fl * vc.rgbD[i] * cones[i] / 100.0, 0.42);
        adapted[i] = 400.0 * factor / (factor + 27.13);
    }
    vc.aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * vc.nbb;
    return vc;
}

} // namespace

const ViewingConditions& ViewingConditions::standard() {
    // Built on the first call; C++ guarantees a single initialisation even with several threads.
    static const ViewingConditions conditions = make();
    return conditions;
}
