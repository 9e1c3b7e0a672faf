// The two-map SIMD blends: MMX with the SSE integer minimum and maximum on MMX registers.
#include <mmintrin.h>
#include <xmmintrin.h>

#include "blend.h"
#include "blend_step_mmx.h"

namespace {

// pminsw / pmaxsw: signed, as the scalar kernels compare.
struct LanesMin : WeightMin {
    static __m64 lanes(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return _mm_min_pi16(load_m64(map_a + i), load_m64(map_b + i));
    }
};
struct LanesMax : WeightMax {
    static __m64 lanes(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return _mm_max_pi16(load_m64(map_a + i), load_m64(map_b + i));
    }
};

}  // namespace

void blend_min_mmx(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                   int rows, int stride, int width) {
    blend_rows_mmx<LanesMin>(dst, src, map_a, map_b, rows, stride, width);
}

void blend_max_mmx(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                   int rows, int stride, int width) {
    blend_rows_mmx<LanesMax>(dst, src, map_a, map_b, rows, stride, width);
}
