/*
 * Scalar blends: one templated row loop blends the first width pixels of each row in place with
 * blend_pixel, and the three kernels differ only in the weight source: map_a, or the signed
 * smaller or larger of map_a and map_b.
 */
#include "blend.h"
#include "blend_pixel.h"

namespace {

// One body for the three scalar kernels; only the weight source differs.
template <typename Weight>
void blend_rows(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                int rows, int stride, int width) {
    for (int r = 0; r < rows; ++r) {
        // The cast comes before the multiply, so r*stride is formed in intptr_t rather than int.
        const intptr_t row = (intptr_t)r * stride;
        for (int j = 0; j < width; ++j)
            blend_pixel(dst[row + j], src[row + j], Weight::at(map_a, map_b, row + j));
    }
}

}  // namespace

void blend_single(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                  int rows, int stride, int width) {
    blend_rows<WeightSingle>(dst, src, map_a, map_b, rows, stride, width);
}

void blend_min(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
               int rows, int stride, int width) {
    blend_rows<WeightMin>(dst, src, map_a, map_b, rows, stride, width);
}

void blend_max(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
               int rows, int stride, int width) {
    blend_rows<WeightMax>(dst, src, map_a, map_b, rows, stride, width);
}
