#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

// How a record value appears in an output line: a string as its text, an integer in decimal, a float in the
// shortest form that reads back to the same double (whole values keep ".0"), true and false, and "null" for a
// JSON null or a missing value (a null pointer). Arrays and objects appear as compact JSON.
QString jsonValueText(const nlohmann::json* value);

// The shortest digits that read back to the same double, laid out in positional form for decimal exponents
// -7 < e < 21 (whole values keep ".0") and in exponent form otherwise: 2.0, 0.1, 1.5e-7, 1e+21.
QString shortestFloatText(double value);
