// The SIMD blends on 128-bit registers: eight pixels a step (SSE2 only).
#include <emmintrin.h>
#include <mmintrin.h>

#include "blend.h"
#include "blend_step_sse2.h"

namespace {

template <typename Lanes>
void blend_rows_sse2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                     int rows, int stride, int width) {
    for (int r = 0; r < rows && width > 0; ++r)
        blend_row_finish<Lanes>(dst, src, map_a, map_b, (intptr_t)r * stride, 0, width);
    _mm_empty();  // the slot's promise, kept by every width: the caller may use x87 next
}

}  // namespace

void blend_single_sse2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                       int rows, int stride, int width) {
    blend_rows_sse2<LanesSingle>(dst, src, map_a, map_b, rows, stride, width);
}

void blend_min_sse2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width) {
    blend_rows_sse2<LanesMin>(dst, src, map_a, map_b, rows, stride, width);
}

void blend_max_sse2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width) {
    blend_rows_sse2<LanesMax>(dst, src, map_a, map_b, rows, stride, width);
}
