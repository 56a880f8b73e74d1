#pragma once

#include <QString>

// The shortest digits that read back to the same double, laid out in positional form for decimal exponents
// -7 < e < 21 (whole values keep ".0") and in exponent form otherwise: 2.0, 0.1, 1.5e-7, 1e+21.
QString shortestFloatText(double value);
