#pragma once

#include <cstdint>

// All tones of one hue at one chroma: the colours a scheme picks its roles from.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}

    // The colour at tone 0 (black) to 100 (white).
    uint32_t tone(double tone) const;

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }

private:
    double _hue;
    double _chroma;
};
