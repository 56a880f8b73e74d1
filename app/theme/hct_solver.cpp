/*
 * Turns hue, chroma and tone into ARGB in up to three stages. Near-zero chroma and extreme tones
 * become a grey at once. Otherwise findResultByJ() iterates towards the exact colour and returns 0
 * if it leaves the RGB cube, whereupon bisectToLimit() searches the cube's surface at the same
 * luminance Y. Both searches work in linear RGB on a 0..100 scale and share the matrices from
 * tables(), which are computed once on first use.
 */
#include "theme/hct_solver.h"

#include "theme/color_math.h"
#include "theme/viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace HctSolver {

namespace {

using ColorMath::Vec3;
using Matrix = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;
constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};

double signum(double x) {
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

// Inverts by cofactors divided by the determinant, so linrgbFromScaledDiscount undoes the forward
// matrix and stays in step with it if the viewing conditions change.
Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Linear RGB straight to the CAM16 cone responses after the illuminant discount, scaled by the luminance
// adaptation, so one multiplication replaces the XYZ and CAT16 steps in the inner loops.
struct Tables {
    Matrix scaledDiscountFromLinrgb{};
    Matrix linrgbFromScaledDiscount{};
    // Linear values at which a channel crosses from one 8-bit value to the next.
    std::array<double, 255> criticalPlanes{};
};

const Tables& tables() {
    static const Tables t = [] {
        const ViewingConditions& vc = ViewingConditions::standard();
        const Matrix srgbToXyz = {
            {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
        const Matrix cat16 = {
            {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
        Tables out;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += cat16[row][k] * srgbToXyz[k][col];
                // The discount and adaptation factors belong to a cone, so they scale a whole row.
                out.scaledDiscountFromLinrgb[row][col] = sum * vc.rgbD[row] * vc.fl / 100.0;
            }
        out.linrgbFromScaledDiscount = inverse(out.scaledDiscountFromLinrgb);
        for (int i = 0; i < 255; ++i) {
            // Plane i lies halfway between channel values i and i + 1, so there are 255 planes for
            // 256 values. Plane 0 is at 0.5 / 255, which is about 0.0152 in linear light.
            const double normalized = (i + 0.5) / 255.0;
            out.criticalPlanes[i] =
                100.0 * (normalized <= 0.040449936 ? normalized / 12.92 : std::pow((normalized + 0.055) / 1.055, 2.4));
        }
        return out;
    }();
    return t;
}

double sanitizeRadians(double angle) {
    // Adding four full turns first makes the small negative differences of two hues positive,
    // since fmod would keep their sign.
    return std::fmod(angle + kPi * 8, kPi * 2);
}

double chromaticAdaptation(double component) {
    // The power is taken of the magnitude and the sign restored afterwards, because a fractional
    // power of a negative number is NaN. The result stays within -400..400.
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // Solves the forward formula for the power term; the max() keeps the base from going negative
    // when the magnitude exceeds 400.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue, in radians, of a linear RGB colour.
double hueOf(const Vec3& linrgb) {
    const Vec3 sd = ColorMath::multiply(linrgb, tables().scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(sd[0]);
    const double gA = chromaticAdaptation(sd[1]);
    const double bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c) {
    // Measures both angles from a, so wrapping past zero does no harm. In degrees, 350, 10, 30 is
    // in order because 20 < 40, although 10 is less than 350.
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double intercept(double source, double mid, double target) {
    return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
    // Finds the point on the line from source to target where one channel has the given value. The
    // ends must differ on that axis, or intercept() divides by zero; bisectToLimit() skips equal
    // ones.
    return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) {
    return 0.0 <= x && x <= 100.0;
}

// The nth of the twelve edges of the RGB cube, intersected with the plane of constant Y; {-1,-1,-1} when
// the plane misses that edge.
Vec3 nthVertex(double y, int n) {
    const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
    // Each group of four edges fixes two channels at 0 or 100 and solves the luminance equation
    // for the third. With n = 6 and y = 50, b is 100 and r is 0, so g = (50 - 7.22) / 0.7152,
    // about 59.8, and the vertex is valid.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB, r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    if (n < 8) {
        const double b = coordA, r = coordB, g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    const double r = coordA, g = coordB, b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
}

// The two vertices of the constant-Y polygon whose hues enclose the target hue.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
    Vec3 left = {-1, -1, -1}, right = left;
    double leftHue = 0, rightHue = 0;
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        // Valid vertices have no negative channel, so testing the first is enough to spot a miss.
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first vertex both ends are the same and the order test can't succeed, so
        // `uncut` lets the second vertex split the circle. From then on only vertices inside the
        // current arc can narrow it.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 midpoint(const Vec3& a, const Vec3& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// Plane i sits at channel value i + 0.5. For 100.3 the plane below is 99 (at 99.5) and the plane
// above is 100 (at 100.5).
int criticalPlaneBelow(double x) {
    return int(std::floor(x - 0.5));
}
int criticalPlaneAbove(double x) {
    return int(std::ceil(x - 0.5));
}

// The gamut-boundary colour of the given Y and hue: bisects along the segment, stepping over the
// channel values where the 8-bit result can change.
Vec3 bisectToLimit(double y, double targetHue) {
    const std::array<Vec3, 2> segment = bisectToSegment(y, targetHue);
    Vec3 left = segment[0];
    double leftHue = hueOf(left);
    Vec3 right = segment[1];
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        // The planes are rounded outwards from the segment, so the direction of travel decides
        // which end takes the one below.
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(ColorMath::trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(ColorMath::trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(ColorMath::trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(ColorMath::trueDelinearized(right[axis]));
        }
        // The outward rounding can give -1 and 255, which are no valid indices, but the midpoint
        // lies strictly between the ends and so within 0..254. Eight halvings bring that largest
        // gap of 256 down to 1.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const double midPlaneCoordinate = tables().criticalPlanes[mPlane];
            const Vec3 mid = setCoordinate(left, midPlaneCoordinate, right, axis);
            const double midHue = hueOf(mid);
            // Keeps the half that contains the target hue. Only the left hue has to be tracked,
            // since the test measures from the left end.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return midpoint(left, right);
}

// Newton's method on J for an in-gamut answer; 0 when the colour is out of gamut.
uint32_t findResultByJ(double hueRadians, double chroma, double y) {
    const ViewingConditions& vc = ViewingConditions::standard();
    // Starting guess for J from the luminance: y = 25 gives 55.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // Guards the division, as jNormalized is zero when j is.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        // a and b share the factor gamma, so each trial has the requested hue exactly and only J
        // has to be found.
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Solves the opponent equations of hueOf() backwards for the three cone responses; with a
        // and b at zero all three are equal.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                             inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = ColorMath::multiply(scaled, tables().linrgbFromScaledDiscount);
        // Zero can stand for failure because argbFromLinrgb() sets the alpha bits, so even black
        // is nonzero.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        // The Newton step below divides by fnj, so it must be positive.
        if (fnj <= 0)
            return 0;
        // The fifth round accepts its result whatever error in Y remains. The upper bound is
        // tested only here, so earlier rounds may overshoot; the small excess over 100 is clamped
        // by delinearized().
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return ColorMath::argbFromLinrgb(linrgb);
        }
        // Y grows roughly with J squared, which gives this Newton step.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

uint32_t solveToArgb(double hueDegrees, double chroma, double tone) {
    // Black and white leave no room for chroma, and the hue of a grey has no effect, so the tone
    // alone decides.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return ColorMath::argbFromLstar(tone);
    const double hueRadians = ColorMath::sanitizeDegrees(hueDegrees) / 180.0 * kPi;
    const double y = ColorMath::yFromLstar(tone);
    const uint32_t exact = findResultByJ(hueRadians, chroma, y);
    if (exact != 0)
        return exact;
    return ColorMath::argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace HctSolver
