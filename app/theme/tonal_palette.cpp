/*
 * Gets the colour of a tone from HctSolver, using the palette's fixed hue and chroma and solving
 * anew on each call.
 */
#include "theme/tonal_palette.h"

#include "theme/hct_solver.h"

uint32_t TonalPalette::tone(double tone) const {
    return HctSolver::solveToArgb(_hue, _chroma, tone);
}
