#include "motion_overlay.h"

#include "blend_pixel.h"

namespace {

// One loop per weight source, so the choice is made once per call.
template <typename Weight>
void paint_rows(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int rows, int stride,
                int width) {
    for (int r = 0; r < rows; ++r) {
        const intptr_t row = (intptr_t)r * stride;
        for (int j = 0; j < width; ++j) {
            const int32_t m = Weight::at(map_a, map_b, row + j);
            // Q13 colour factors; >> 13 rounds toward minus infinity. |m| <= 32768 keeps the
            // products and results in range.
            dst[row + j].cb = (int16_t)((m * -2231) >> 13);
            dst[row + j].cr = (int16_t)((m * 3435) >> 13);
        }
    }
}

}  // namespace

void motion_overlay(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows,
                    int stride, int width) {
    if (!map_b)
        paint_rows<WeightSingle>(dst, map_a, map_b, rows, stride, width);
    else if (use_max)
        paint_rows<WeightMax>(dst, map_a, map_b, rows, stride, width);
    else
        paint_rows<WeightMin>(dst, map_a, map_b, rows, stride, width);
}
