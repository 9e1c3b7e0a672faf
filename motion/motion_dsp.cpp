/*
 * Fills the detect slot with the scalar kernel, then replaces it with a wider variant for each
 * SIMD level reached.
 */
#include "motion_dsp.h"

#include "base/simd_level.h"

void motion_dsp_init(MotionDsp *dsp, int level) {
    dsp->detect = motion_detect;
    // Each early return keeps the widest variant that the level allows.
    if (level < SIMD_LEVEL_MMX)
        return;
    dsp->detect = motion_detect_mmx;
    if (level < SIMD_LEVEL_SSE2)
        return;
    dsp->detect = motion_detect_sse2;
    if (level < SIMD_LEVEL_AVX2)
        return;
    dsp->detect = motion_detect_avx2;
}
