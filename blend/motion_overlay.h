// Motion display: paints each pixel's motion weight into its chroma.
// cb = (m * -2231) >> 13, cr = (m * 3435) >> 13; y untouched. Exactly `width` pixels of each
// of `rows` rows are written. map_b null: one map; otherwise the larger weight when use_max
// is non-zero, else the smaller.
#pragma once

#include <cstdint>

#include "../pipeline/pixel_yc.h"

void motion_overlay(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows,
                    int stride, int width);
