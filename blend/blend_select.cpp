// The SIMD blend slots: one indirect call to the variant of the register width installed at
// start-up, never a processor check per call. Every width gives the same picture.
#include "../pipeline/simd_level.h"
#include "blend.h"

namespace {

struct Variants {
    BlendKernel single, min, max;
};

const Variants kByLevel[3] = {
    {blend_single_mmx, blend_min_mmx, blend_max_mmx},
    {blend_single_sse2, blend_min_sse2, blend_max_sse2},
    {blend_single_avx2, blend_min_avx2, blend_max_avx2},
};

// The MMX variants until blend_simd_select runs, so nothing changes before the check.
Variants installed = kByLevel[SIMD_LEVEL_MMX];

}  // namespace

void blend_simd_select(int level) {
    installed = kByLevel[level >= SIMD_LEVEL_AVX2 ? SIMD_LEVEL_AVX2 : level == SIMD_LEVEL_SSE2 ? SIMD_LEVEL_SSE2 : SIMD_LEVEL_MMX];
}

void blend_single_simd(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                       int rows, int stride, int width) {
    installed.single(dst, src, map_a, map_b, rows, stride, width);
}

void blend_min_simd(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width) {
    installed.min(dst, src, map_a, map_b, rows, stride, width);
}

void blend_max_simd(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width) {
    installed.max(dst, src, map_a, map_b, rows, stride, width);
}
