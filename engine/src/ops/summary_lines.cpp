/*
 * Lines up labelled values for a text summary and groups long numbers in threes.
 */
#include "ops/summary_lines.h"

#include <algorithm>

namespace tessaly {

std::string SummaryLines::text() const {
    size_t width = 0;
    for (const auto& [label, value] : _lines)
        width = std::max(width, label.size());
    std::string out;
    for (const auto& [label, value] : _lines) {
        if (!out.empty())
            out += '\n';
        // With "Size" and "Ratio" the width is 5, so two spaces follow "Size:" and one follows
        // "Ratio:".
        out += label + ":" + std::string(width - label.size() + 1, ' ') + value;
    }
    return out;
}

std::string SummaryLines::grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    // Signed, so one or two digits start below zero and get no comma.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

} // namespace tessaly
