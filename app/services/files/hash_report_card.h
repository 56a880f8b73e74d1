#pragma once

#include <QByteArray>

struct HashReport;

// The one-page SVG card of a hashed CHD: its name, media type and size, the disc database's verdict as a coloured
// banner, then each track with its type, size and digests (and what the database expected where it differs). The
// card draws its own background, light, or dark where the viewer prefers dark, so that it reads on any page.
class HashReportCard {
public:
    static QByteArray svg(const HashReport& report);
};
