#pragma once

#include <cstdint>

// The hue and colourfulness of an sRGB colour in the CAM16 appearance model, under the standard
// viewing conditions. HCT takes its hue and chroma from here.
struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;

    static Cam16 fromArgb(uint32_t argb);
};
