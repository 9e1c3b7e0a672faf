/*
 * Builds a VantrelDsp context in layers. dsp_init first writes the scalar kernels into every
 * pointer. Each level up to the one asked for then overwrites the families it runs faster, and the
 * function returns at the first level above the request.
 */
#include "dsp.h"

#include <cstring>

namespace {

// kernels is a reference to an array, so sizeof gives the size of the whole table of
// LOWPASS_LENGTHS pointers, not of one pointer.
void set_lowpass(LowpassDsp *lowpass, const LowpassKernel (&kernels)[LOWPASS_LENGTHS]) {
    std::memcpy(lowpass->filter, kernels, sizeof kernels);
}

}  // namespace

void dsp_init(VantrelDsp *dsp, int level) {
    static const LowpassKernel scalar_lowpass[LOWPASS_LENGTHS] = {
        lowpass3, lowpass5, lowpass7, lowpass9, lowpass11, lowpass13, lowpass15,
    };
    set_lowpass(&dsp->lowpass, scalar_lowpass);
    dsp->motion.detect = motion_detect;
    dsp->blend = {blend_single, blend_min, blend_max, motion_overlay_scalar};
    // Below MMX the context stays all scalar. At MMX the overlay also stays scalar, because only
    // the SSE2 step replaces it.
    if (level < SIMD_LEVEL_MMX)
        return;

    set_lowpass(&dsp->lowpass, lowpass_mmx_kernels);
    dsp->motion.detect = motion_detect_mmx;
    dsp->blend.single = blend_single_mmx;
    dsp->blend.min = blend_min_mmx;
    dsp->blend.max = blend_max_mmx;
    if (level < SIMD_LEVEL_SSE2)
        return;

    set_lowpass(&dsp->lowpass, lowpass_sse2_kernels);
    dsp->motion.detect = motion_detect_sse2;
    dsp->blend.single = blend_single_sse2;
    dsp->blend.min = blend_min_sse2;
    dsp->blend.max = blend_max_sse2;
    // The display's time goes to one store per pixel, which no wider register shortens.
    dsp->blend.overlay = motion_overlay_sse2;
    if (level < SIMD_LEVEL_AVX2)
        return;

    set_lowpass(&dsp->lowpass, lowpass_avx2_kernels);
    dsp->motion.detect = motion_detect_avx2;
    dsp->blend.single = blend_single_avx2;
    dsp->blend.min = blend_min_avx2;
    dsp->blend.max = blend_max_avx2;
    if (level < SIMD_LEVEL_AVX512)
        return;

    // Only the low-pass kernels have an AVX-512 variant.
    set_lowpass(&dsp->lowpass, lowpass_avx512_kernels);
}
