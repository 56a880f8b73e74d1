#pragma once

#include <cstdint>

// A colour in the HCT space: CAM16 hue and chroma with CIE L* as tone. Built from ARGB, or from the three
// coordinates, in which case the chroma is the closest one sRGB can show.
class Hct {
public:
    static Hct fromArgb(uint32_t argb);
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    double tone() const { return _tone; }
    uint32_t toArgb() const { return _argb; }

private:
    explicit Hct(uint32_t argb);

    double _hue = 0;
    double _chroma = 0;
    double _tone = 0;
    uint32_t _argb = 0;
};
