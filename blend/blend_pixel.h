// Per-pixel pieces shared by the blend kernels and the motion display: the weight of one
// pixel, the scalar blend of one pixel and the display colour of one pixel. Everything sits in an unnamed namespace, so each
// kernel file keeps its own copy built with its own instruction-set flags.
#pragma once

#include <cstdint>

#include "base/pixel_yc.h"

namespace {

// Weight sources. `at` takes the weight of element i of the maps; map_b is read only by the
// two-map sources. Comparisons are on signed 16-bit values.
struct WeightSingle {
    static int32_t at(const int16_t *map_a, const int16_t *, intptr_t i) { return map_a[i]; }
};
struct WeightMin {
    static int32_t at(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return map_a[i] < map_b[i] ? map_a[i] : map_b[i];
    }
};
struct WeightMax {
    static int32_t at(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return map_a[i] > map_b[i] ? map_a[i] : map_b[i];
    }
};

// (F*m + U*(4096 - m)) >> 12 with int32 products. The sum is formed unsigned so that it
// wraps like a 32-bit register instead of overflowing for weights outside 0..4096; the shift
// is arithmetic and adds no rounding term.
inline int16_t blend_value(int32_t f, int32_t u, int32_t m, int32_t n) {
    return (int16_t)((int32_t)((uint32_t)(f * m) + (uint32_t)(u * n)) >> 12);
}

// All three components are read before any is stored.
inline void blend_pixel(PIXEL_YC &dst, const PIXEL_YC &src, int32_t m) {
    const int32_t n = 4096 - m;
    const PIXEL_YC f = dst;
    dst.y = blend_value(f.y, src.y, m, n);
    dst.cb = blend_value(f.cb, src.cb, m, n);
    dst.cr = blend_value(f.cr, src.cr, m, n);
}

// The motion display's colour of weight m: Q13 factors, >> 13 rounding toward minus
// infinity. |m| <= 32768 keeps the products and results in range. y is not touched.
inline void paint_pixel(PIXEL_YC &dst, int32_t m) {
    dst.cb = (int16_t)((m * -2231) >> 13);
    dst.cr = (int16_t)((m * 3435) >> 13);
}

}  // namespace
