/*
 * Scalar motion display: motion_overlay_scalar picks the weight source once per call (one map,
 * else the larger or smaller of two), and paint_rows walks the rows by stride, handing each
 * pixel's weight to paint_pixel.
 */
#include "motion_overlay.h"

#include "blend_pixel.h"

namespace {

// One loop per weight source, so the choice is made once per call.
template <typename Weight>
void paint_rows(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int rows, int stride, int width) {
    for (int r = 0; r < rows; ++r) {
        // The product is formed in intptr_t, so many rows times a wide stride cannot overflow int.
        const intptr_t row = (intptr_t)r * stride;
        for (int j = 0; j < width; ++j)
            paint_pixel(dst[row + j], Weight::at(map_a, map_b, row + j));
    }
}

}  // namespace

void motion_overlay_scalar(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows,
                           int stride, int width) {
    if (!map_b)
        paint_rows<WeightSingle>(dst, map_a, map_b, rows, stride, width);
    else if (use_max)
        paint_rows<WeightMax>(dst, map_a, map_b, rows, stride, width);
    else
        paint_rows<WeightMin>(dst, map_a, map_b, rows, stride, width);
}
