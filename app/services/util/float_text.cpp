/*
 * Splits the scientific text of a double into sign, digits and exponent, then sets the point again
 * according to the exponent.
 */
#include "services/util/float_text.h"

#include <charconv>
#include <cstdlib>
#include <string>

// A JSON writer's own output pads exponents ("1e-05") and drops ".0" from whole values from 1e15 on, hence
// the layout by hand around the shortest digits std::to_chars finds.
QString shortestFloatText(double value) {
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
    const size_t e = text.find('e');
    if (e == std::string_view::npos) // inf, nan
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));

    std::string_view mantissa = text.substr(0, e);
    std::string sign;
    if (mantissa.starts_with('-')) {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    int exponent = 0;
    const std::string_view exponentText = text.substr(e + 1);
    // std::from_chars accepts a minus but no leading plus, so the plus of "e+03" is stepped over.
    std::from_chars(exponentText.data() + (exponentText.starts_with('+') ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);

    const int count = static_cast<int>(digits.size());
    // 1234.5 arrives as "1.2345e+03": digits "12345", exponent 3, so point is 4 and the result
    // "1234.5". 2000 has the one digit "2" and is filled up to "2000.0". 0.05 has exponent -2 and
    // point -1, so one zero goes between "0." and "5".
    const int point = exponent + 1; // digits before the decimal point
    std::string out;
    if (exponent >= -6 && exponent < 21) {
        if (point >= count)
            out = digits + std::string(static_cast<size_t>(point - count), '0') + ".0";
        else if (point > 0)
            out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
        else
            out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else {
        // A single digit takes no point: 1e21 becomes "1e+21", while 1.5e-7 keeps its "1.5".
        out = digits.substr(0, 1);
        if (count > 1)
            out += "." + digits.substr(1);
        out += (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1(sign + out);
}
