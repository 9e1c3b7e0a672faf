// The SIMD low-pass slots: each calls the kernel of its length in the table of the register
// width installed by lowpass_simd_select. Every width gives the same image, so the choice is
// the processor's, made once at start-up; until then the MMX kernels stand behind the slots.
#include "../pipeline/simd_level.h"
#include "lowpass_variants.h"

namespace {

const LowpassKernel *installed = lowpass_mmx_kernels;

}  // namespace

void lowpass_simd_select(int level) {
    if (level >= SIMD_LEVEL_AVX512)
        installed = lowpass_avx512_kernels;
    else if (level == SIMD_LEVEL_AVX2)
        installed = lowpass_avx2_kernels;
    else if (level == SIMD_LEVEL_SSE2)
        installed = lowpass_sse2_kernels;
    else
        installed = lowpass_mmx_kernels;
}

int lowpass3_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return installed[0](dst, src, rows, top, bottom, stride, width);
}
int lowpass5_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return installed[1](dst, src, rows, top, bottom, stride, width);
}
int lowpass7_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return installed[2](dst, src, rows, top, bottom, stride, width);
}
int lowpass9_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return installed[3](dst, src, rows, top, bottom, stride, width);
}
int lowpass11_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return installed[4](dst, src, rows, top, bottom, stride, width);
}
int lowpass13_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return installed[5](dst, src, rows, top, bottom, stride, width);
}
int lowpass15_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return installed[6](dst, src, rows, top, bottom, stride, width);
}
