#pragma once

// The exact ease-out curve, cubic Bézier (0, 0)-(0.58, 1): solves the curve's x for its parameter by
// bisection and returns y there.
inline double easeOut(double x) {
    const auto bx = [](double t) {
        return 3 * (1 - t) * t * t * 0.58 + t * t * t;
    };
    const auto by = [](double t) {
        return 3 * (1 - t) * t * t + t * t * t;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (bx(mid) < x ? low : high) = mid;
    }
    return by(low);
}
