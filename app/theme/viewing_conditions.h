#pragma once

#include "theme/color_math.h"

// The CAM16 viewing conditions the colour system is defined under: D65 white, an average surround and a
// mid-grey (L* 50) background. Only the standard conditions are needed, so they are computed once.
struct ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    ColorMath::Vec3 rgbD{};
    double fl = 0;
    double flRoot = 0;
    double z = 0;

    static const ViewingConditions& standard();
};
