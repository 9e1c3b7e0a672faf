// The SIMD blend slots and the motion display: one indirect call to the variant of the
// register width installed at start-up, never a processor check per call. Every width gives
// the same picture.
#include "../pipeline/simd_level.h"
#include "blend.h"
#include "motion_overlay.h"

namespace {

struct Variants {
    BlendKernel single, min, max;
};

const Variants kByLevel[3] = {
    {blend_single_mmx, blend_min_mmx, blend_max_mmx},
    {blend_single_sse2, blend_min_sse2, blend_max_sse2},
    {blend_single_avx2, blend_min_avx2, blend_max_avx2},
};

// The MMX variants and the scalar display until blend_simd_select runs, so nothing changes
// before the check.
Variants installed = kByLevel[SIMD_LEVEL_MMX];
MotionOverlay installed_overlay = motion_overlay_scalar;

}  // namespace

void blend_simd_select(int level) {
    installed = kByLevel[level >= SIMD_LEVEL_AVX2 ? SIMD_LEVEL_AVX2 : level == SIMD_LEVEL_SSE2 ? SIMD_LEVEL_SSE2 : SIMD_LEVEL_MMX];
    // The display's time goes to one store per pixel, which no wider register shortens.
    installed_overlay = level >= SIMD_LEVEL_SSE2 ? motion_overlay_sse2 : motion_overlay_scalar;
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

void motion_overlay(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows, int stride,
                    int width) {
    installed_overlay(dst, map_a, map_b, use_max, rows, stride, width);
}
