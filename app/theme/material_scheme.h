#pragma once

#include <cstdint>
#include <vector>

// The Material colour roles of one brightness, as 32-bit ARGB, generated from a seed colour with the
// tonal-spot rules at standard contrast.
struct MaterialScheme {
    bool dark = false;

    uint32_t primary = 0;
    uint32_t onPrimary = 0;
    uint32_t primaryContainer = 0;
    uint32_t onPrimaryContainer = 0;
    uint32_t inversePrimary = 0;
    uint32_t secondary = 0;
    uint32_t onSecondary = 0;
    uint32_t secondaryContainer = 0;
    uint32_t onSecondaryContainer = 0;
    uint32_t tertiary = 0;
    uint32_t onTertiary = 0;
    uint32_t tertiaryContainer = 0;
    uint32_t onTertiaryContainer = 0;
    uint32_t error = 0;
    uint32_t onError = 0;
    uint32_t errorContainer = 0;
    uint32_t onErrorContainer = 0;
    uint32_t surface = 0;
    uint32_t onSurface = 0;
    uint32_t surfaceVariant = 0;
    uint32_t onSurfaceVariant = 0;
    uint32_t surfaceDim = 0;
    uint32_t surfaceBright = 0;
    uint32_t surfaceContainerLowest = 0;
    uint32_t surfaceContainerLow = 0;
    uint32_t surfaceContainer = 0;
    uint32_t surfaceContainerHigh = 0;
    uint32_t surfaceContainerHighest = 0;
    uint32_t inverseSurface = 0;
    uint32_t inverseOnSurface = 0;
    uint32_t outline = 0;
    uint32_t outlineVariant = 0;
    uint32_t shadow = 0;
    uint32_t scrim = 0;
    uint32_t surfaceTint = 0;

    static constexpr uint32_t kSeed = 0xFF2196F3;

    static MaterialScheme tonalSpot(uint32_t seed, bool dark);
    // Each role mixed channel by channel, t = 0 giving `from` and t = 1 exactly `to`; for the animated
    // switch between brightnesses.
    static MaterialScheme blend(const MaterialScheme& from, const MaterialScheme& to, double t);

    struct Role {
        const char* name;
        uint32_t MaterialScheme::*member;
    };
    // Every role with its name, for iteration (tests, debugging).
    static const std::vector<Role>& roles();
};
