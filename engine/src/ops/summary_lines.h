#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessaly {

// Builds "Label: value" lines whose values start in one column.
class SummaryLines {
public:
    void add(std::string label, std::string value) { _lines.emplace_back(std::move(label), std::move(value)); }
    std::string text() const;

    // 3525120 -> "3,525,120".
    static std::string grouped(uint64_t value);

private:
    std::vector<std::pair<std::string, std::string>> _lines;
};

} // namespace tessaly
