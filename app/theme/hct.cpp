/*
 * Both factories end in the private constructor, so hue, chroma and tone are measured from the
 * final ARGB value, not copied from the request.
 */
#include "theme/hct.h"

#include "theme/cam16.h"
#include "theme/color_math.h"
#include "theme/hct_solver.h"

Hct::Hct(uint32_t argb) : _argb(argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    _hue = cam.hue;
    _chroma = cam.chroma;
    _tone = ColorMath::lstarFromArgb(argb);
}

Hct Hct::fromArgb(uint32_t argb) {
    return Hct(argb);
}

Hct Hct::from(double hue, double chroma, double tone) {
    return Hct(HctSolver::solveToArgb(hue, chroma, tone));
}
