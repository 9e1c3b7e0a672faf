// The SIMD motion slot: one indirect call to the variant of the register width installed at
// start-up, never a processor check per call.
#include "../pipeline/simd_level.h"
#include "motion_kernel.h"

namespace {

// The MMX variant until motion_simd_select runs, so nothing changes before the check.
MotionKernel simd_variant = motion_detect_mmx;

}  // namespace

void motion_detect_simd(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows,
                        int stride, int width, int threshold) {
    simd_variant(other, current, map, rows, stride, width, threshold);
}

void motion_simd_select(int level) {
    simd_variant = level >= SIMD_LEVEL_AVX2   ? motion_detect_avx2
                   : level >= SIMD_LEVEL_SSE2 ? motion_detect_sse2
                                              : motion_detect_mmx;
}
