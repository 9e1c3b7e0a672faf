#include "blend_dsp.h"

#include "base/simd_level.h"

void blend_dsp_init(BlendDsp *dsp, int level) {
    *dsp = {blend_single, blend_min, blend_max, motion_overlay_scalar};
    if (level < SIMD_LEVEL_MMX)
        return;
    dsp->single = blend_single_mmx;
    dsp->min = blend_min_mmx;
    dsp->max = blend_max_mmx;
    if (level < SIMD_LEVEL_SSE2)
        return;
    dsp->single = blend_single_sse2;
    dsp->min = blend_min_sse2;
    dsp->max = blend_max_sse2;
    // The display's time goes to one store per pixel, which no wider register shortens.
    dsp->overlay = motion_overlay_sse2;
    if (level < SIMD_LEVEL_AVX2)
        return;
    dsp->single = blend_single_avx2;
    dsp->min = blend_min_avx2;
    dsp->max = blend_max_avx2;
}
