/*
 * Derives a full set of colour roles from one seed colour and cross-fades between two such sets.
 * tonalSpot() takes only the hue of the seed, builds six palettes with fixed chroma and picks one
 * tone per role for light or dark. blend() walks the table from roles(), so that table decides
 * which colours fade smoothly.
 */
#include "theme/material_scheme.h"

#include "theme/color_math.h"
#include "theme/hct.h"
#include "theme/tonal_palette.h"

#include <cmath>

MaterialScheme MaterialScheme::tonalSpot(uint32_t seed, bool dark) {
    const Hct source = Hct::fromArgb(seed);
    // The seed's own chroma and tone are dropped: a pale and a vivid seed of equal hue give the
    // same scheme.
    const TonalPalette primary(source.hue(), 36.0);
    const TonalPalette secondary(source.hue(), 16.0);
    // The tertiary hue is 60 degrees further round and has to wrap: 330 becomes 390 and then 30.
    const TonalPalette tertiary(ColorMath::sanitizeDegrees(source.hue() + 60.0), 24.0);
    const TonalPalette neutral(source.hue(), 6.0);
    const TonalPalette neutralVariant(source.hue(), 8.0);
    // The error hue and chroma are constants, so errors look the same whatever the seed.
    const TonalPalette errorPalette(25.0, 84.0);

    // Tones per role at standard contrast; every foreground/background pair already meets its contrast
    // target with these, so no role needs moving.
    const auto pick = [dark](const TonalPalette& palette, double lightTone, double darkTone) {
        return palette.tone(dark ? darkTone : lightTone);
    };

    MaterialScheme s;
    s.dark = dark;
    s.primary = pick(primary, 40, 80);
    s.onPrimary = pick(primary, 100, 20);
    s.primaryContainer = pick(primary, 90, 30);
    s.onPrimaryContainer = pick(primary, 10, 90);
    s.inversePrimary = pick(primary, 80, 40);
    s.secondary = pick(secondary, 40, 80);
    s.onSecondary = pick(secondary, 100, 20);
    s.secondaryContainer = pick(secondary, 90, 30);
    s.onSecondaryContainer = pick(secondary, 10, 90);
    s.tertiary = pick(tertiary, 40, 80);
    s.onTertiary = pick(tertiary, 100, 20);
    s.tertiaryContainer = pick(tertiary, 90, 30);
    s.onTertiaryContainer = pick(tertiary, 10, 90);
    s.error = pick(errorPalette, 40, 80);
    s.onError = pick(errorPalette, 100, 20);
    s.errorContainer = pick(errorPalette, 90, 30);
    s.onErrorContainer = pick(errorPalette, 10, 90);
    s.surface = pick(neutral, 98, 6);
    s.onSurface = pick(neutral, 10, 90);
    s.surfaceVariant = pick(neutralVariant, 90, 30);
    s.onSurfaceVariant = pick(neutralVariant, 30, 80);
    s.surfaceDim = pick(neutral, 87, 6);
    s.surfaceBright = pick(neutral, 98, 24);
    s.surfaceContainerLowest = pick(neutral, 100, 4);
    s.surfaceContainerLow = pick(neutral, 96, 10);
    s.surfaceContainer = pick(neutral, 94, 12);
    s.surfaceContainerHigh = pick(neutral, 92, 17);
    s.surfaceContainerHighest = pick(neutral, 90, 22);
    s.inverseSurface = pick(neutral, 20, 90);
    s.inverseOnSurface = pick(neutral, 95, 20);
    s.outline = pick(neutralVariant, 50, 60);
    s.outlineVariant = pick(neutralVariant, 80, 30);
    // Shadow and scrim use tone 0, which is black, in both modes and so bypass pick().
    s.shadow = neutral.tone(0);
    s.scrim = neutral.tone(0);
    // Copies a finished role, so it has to come after primary is set.
    s.surfaceTint = s.primary;
    return s;
}

MaterialScheme MaterialScheme::blend(const MaterialScheme& from, const MaterialScheme& to, double t) {
    // The ends return the schemes unchanged, which also limits t to 0..1, so mix() can't leave the
    // byte range and spill into a neighbouring channel.
    if (t <= 0.0)
        return from;
    if (t >= 1.0)
        return to;
    const auto mix = [t](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        // Mixes the four bytes separately, alpha included, as a straight line in ARGB and not in
        // HCT. From 0x20 to 0x40 at t = 0.25 a byte becomes 32 + 8 = 40, or 0x28.
        for (int shift = 0; shift < 32; shift += 8) {
            const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
        }
        return out;
    };
    // Whatever is not in roles(), such as the dark flag, can't be mixed and switches over at the
    // halfway point. The loop then overwrites each listed colour.
    MaterialScheme s = t < 0.5 ? from : to;
    for (const Role& role : roles())
        s.*role.member = mix(from.*role.member, to.*role.member);
    return s;
}

// Pairs each role's name with a pointer to its member, so code can loop over the colours. A new
// colour member must be added here too, or blend() makes it jump at t = 0.5 instead of fading.
const std::vector<MaterialScheme::Role>& MaterialScheme::roles() {
// The macro makes the string and the member pointer from one token, so they can't drift apart.
#define TESSALY_ROLE(name)                                                                                             \
    Role {                                                                                                             \
#name, &MaterialScheme::name                                                                                   \
    }
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Role> all = {
        TESSALY_ROLE(primary),
        TESSALY_ROLE(onPrimary),
        TESSALY_ROLE(primaryContainer),
        TESSALY_ROLE(onPrimaryContainer),
        TESSALY_ROLE(inversePrimary),
        TESSALY_ROLE(secondary),
        TESSALY_ROLE(onSecondary),
        TESSALY_ROLE(secondaryContainer),
        TESSALY_ROLE(onSecondaryContainer),
        TESSALY_ROLE(tertiary),
        TESSALY_ROLE(onTertiary),
        TESSALY_ROLE(tertiaryContainer),
        TESSALY_ROLE(onTertiaryContainer),
        TESSALY_ROLE(error),
        TESSALY_ROLE(onError),
        TESSALY_ROLE(errorContainer),
        TESSALY_ROLE(onErrorContainer),
        TESSALY_ROLE(surface),
        TESSALY_ROLE(onSurface),
        TESSALY_ROLE(surfaceVariant),
        TESSALY_ROLE(onSurfaceVariant),
        TESSALY_ROLE(surfaceDim),
        TESSALY_ROLE(surfaceBright),
        TESSALY_ROLE(surfaceContainerLowest),
        TESSALY_ROLE(surfaceContainerLow),
        TESSALY_ROLE(surfaceContainer),
        TESSALY_ROLE(surfaceContainerHigh),
        TESSALY_ROLE(surfaceContainerHighest),
        TESSALY_ROLE(inverseSurface),
        TESSALY_ROLE(inverseOnSurface),
        TESSALY_ROLE(outline),
        TESSALY_ROLE(outlineVariant),
        TESSALY_ROLE(shadow),
        TESSALY_ROLE(scrim),
        TESSALY_ROLE(surfaceTint),
    };
#undef TESSALY_ROLE
    return all;
}
