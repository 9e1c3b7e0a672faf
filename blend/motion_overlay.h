// Motion display: paints each pixel's motion weight into its chroma.
// cb = (m * -2231) >> 13, cr = (m * 3435) >> 13 (int32 products, arithmetic shifts, so
// rounding toward minus infinity); y is neither read nor written. Exactly `width` pixels of
// each of `rows` rows are written; rows <= 0 or width <= 0 write nothing. map_b null: one
// map, use_max ignored; otherwise the larger weight (signed compare) when use_max is
// non-zero, else the smaller: the weight the blend used.
#pragma once

#include <cstdint>

#include "../pipeline/pixel_yc.h"

void motion_overlay(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows,
                    int stride, int width);
