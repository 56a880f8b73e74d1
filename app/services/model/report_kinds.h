#pragma once

// The reports of a hashed CHD that a job saves: text, JSON and the SVG card.
struct ReportKinds {
    bool text = false;
    bool json = false;
    bool svg = false;
    bool operator==(const ReportKinds&) const = default;
};
