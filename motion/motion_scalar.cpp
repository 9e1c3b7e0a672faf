// Scalar motion detection: the readable reference the SIMD kernel is measured against.
#include "motion_kernel.h"

float motion_factor(int threshold) {
    // 4096 / (8*threshold)^2, divided in double and rounded to single. The 32-bit build
    // evaluates on the x87, whose registers may hold 64-bit mantissas: the volatile stores
    // force the rounding to double and then to single at exactly these two places. For the
    // 256 thresholds the result is the same whether the quotient is first rounded to 24, 53
    // or 64 bits, so the host's x87 precision setting cannot change it either.
    const int32_t q = 8 * threshold;
    volatile double quotient = 4096.0 / (double)(q * q);
    volatile float factor = (float)quotient;
    return factor;
}

namespace {

// The weight curve W = min(4096, trunc(m*m*f + 0.5)) in integers, so that no floating-point
// evaluation mode (x87 extended or single precision, SSE) can change a weight.
// f = mantissa * 2^-shift exactly, with a 24-bit mantissa and shift 17..33 (f is 64 .. 2^-10).
// Where m*m*f <= 4096, m*m <= 2^22 and every bit of m*m*f + 0.5 lies between 2^-33 and 2^12,
// so the double expression is exact and equals (m*m*mantissa + 2^(shift-1)) >> shift here.
// Where m*m*f > 4096 the double expression is above 4096 and so is the integer one: both
// give 4096 after the cap.
struct Curve {
    uint32_t mantissa;
    int shift;
    uint64_t half;
};

Curve curve_for(float factor) {
    // Doubling a single-precision value is exact in every evaluation precision.
    float scaled = factor;
    int shift = 0;
    while (scaled < 8388608.0f) {
        scaled *= 2.0f;
        ++shift;
    }
    return Curve{(uint32_t)scaled, shift, (uint64_t)1 << (shift - 1)};
}

inline int16_t weight(const Curve &curve, int m) {
    const uint32_t square = (uint32_t)(m * m);  // |m| <= 32767, so below 2^30
    const uint64_t w = ((uint64_t)square * curve.mantissa + curve.half) >> curve.shift;
    return w > 4096 ? (int16_t)4096 : (int16_t)w;
}

// |a - b| in 32 bits (0..65535), narrowed to 16 bits: 32768..65535 become negative.
inline int16_t narrowed_difference(int16_t a, int16_t b) {
    const int32_t d = (int32_t)a - (int32_t)b;
    return (int16_t)(uint16_t)(uint32_t)(d < 0 ? -d : d);
}

inline int16_t larger(int16_t a, int16_t b) { return a > b ? a : b; }

// Compare-exchange as a minimum and a maximum, which compile without branches: on noisy
// pictures the order of neighbours is random and branches would mostly mispredict.
inline void order(int16_t &low, int16_t &high) {
    const int16_t a = low, b = high;
    low = a < b ? a : b;
    high = a < b ? b : a;
}

// Mean of the two largest of the cross, rounded up (truncating division of the sum + 1).
// One exchange pass carries the largest value into `right`; the second is the largest of
// the four values left behind.
inline int cross_mean(int16_t centre, int16_t right, int16_t left, int16_t below, int16_t above) {
    order(centre, right);
    order(left, right);
    order(below, right);
    order(above, right);
    const int16_t second = larger(larger(centre, left), larger(below, above));
    return ((int)right + (int)second + 1) / 2;
}

}  // namespace

void motion_detect(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows, int stride,
                   int width, int threshold) {
    const Curve curve = curve_for(motion_factor(threshold));
    int16_t *const diff = map + (intptr_t)(rows + 1) * stride;

    for (int i = 0; i < rows; ++i) {
        const PIXEL_YC *c = current + (intptr_t)i * stride;
        const PIXEL_YC *o = other + (intptr_t)i * stride;
        int16_t *d = diff + (intptr_t)i * stride;
        for (int x = 0; x < width; ++x)
            d[x] = larger(narrowed_difference(c[x].y, o[x].y),
                          larger(narrowed_difference(c[x].cb, o[x].cb), narrowed_difference(c[x].cr, o[x].cr)));
    }

    // The rows above difference row 0 and below the last one, so that the cross needs no
    // tests at the top and bottom.
    int16_t *const zero_above = map + (intptr_t)rows * stride;
    int16_t *const zero_below = diff + (intptr_t)rows * stride;
    for (int x = 0; x < width; ++x) {
        zero_above[x] = 0;
        zero_below[x] = 0;
    }

    for (int i = 0; i < rows; ++i) {
        const int16_t *d = diff + (intptr_t)i * stride;
        const int16_t *up = d - stride;
        const int16_t *down = d + stride;
        int16_t *w = map + (intptr_t)i * stride;
        for (int x = 0; x < width; ++x) {
            const int16_t right = x + 1 < width ? d[x + 1] : (int16_t)0;
            const int16_t left = x > 0 ? d[x - 1] : (int16_t)0;
            w[x] = weight(curve, cross_mean(d[x], right, left, down[x], up[x]));
        }
    }
}
