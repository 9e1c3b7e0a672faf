// Motion display: paints each pixel's motion weight into its chroma.
// cb = (m * -2231) >> 13, cr = (m * 3435) >> 13 (int32 products, arithmetic shifts, so
// rounding toward minus infinity); y is neither read nor written. Exactly `width` pixels of
// each of `rows` rows are written; rows <= 0 or width <= 0 write nothing. map_b null: one
// map, use_max ignored; otherwise the larger weight (signed compare) when use_max is
// non-zero, else the smaller: the weight the blend used.
// - The pipeline's motion_overlay is one of the variants below, chosen with the blend kernels.
//   It has no slot of its own and no user setting: the variants write the same values, so
//   only the time differs.
#pragma once

#include <cstdint>

#include "base/pixel_yc.h"

typedef void (*MotionOverlay)(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows,
                              int stride, int width);

// Plain scalar, for processors without SSE2; and the colours of eight pixels at a time on
// 128-bit registers, stored one pixel's (cb, cr) at a time, since y must stay untouched.
void motion_overlay_scalar(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows,
                           int stride, int width);
void motion_overlay_sse2(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows,
                         int stride, int width);
