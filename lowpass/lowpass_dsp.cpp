/*
 * Installs kernels for a SIMD level into a LowpassDsp by copying whole tables: the scalar table
 * goes in first, then each table whose level is reached, so the highest level reached wins.
 */
#include "lowpass_dsp.h"

#include <cstring>

#include "base/simd_level.h"

namespace {

const LowpassKernel scalar_kernels[LOWPASS_LENGTHS] = {
    lowpass3, lowpass5, lowpass7, lowpass9, lowpass11, lowpass13, lowpass15,
};

void set(LowpassDsp *dsp, const LowpassKernel (&kernels)[LOWPASS_LENGTHS]) {
    // kernels is a reference to an array, so sizeof covers all seven pointers rather than one.
    std::memcpy(dsp->filter, kernels, sizeof kernels);
}

}  // namespace

void lowpass_dsp_init(LowpassDsp *dsp, int level) {
    set(dsp, scalar_kernels);
    if (level < SIMD_LEVEL_MMX)
        return;
    set(dsp, lowpass_mmx_kernels);
    if (level < SIMD_LEVEL_SSE2)
        return;
    set(dsp, lowpass_sse2_kernels);
    if (level < SIMD_LEVEL_AVX2)
        return;
    set(dsp, lowpass_avx2_kernels);
    if (level < SIMD_LEVEL_AVX512)
        return;
    set(dsp, lowpass_avx512_kernels);
}
