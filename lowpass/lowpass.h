// Vertical low-pass kernels: symmetric FIR filters of 3..15 taps over each column.
//
// Contract, shared by every kernel of the family:
// - dst, src: distinct, non-overlapping images of `rows` rows, rows `stride` pixels apart.
//   Each row is filtered as a flat run of 3*width int16 values (y, cb, cr, y, ...).
// - Rows before the band (top margin) and from its end on (bottom margin) are copied whole,
//   all `stride` pixels. band_begin = clamp(top, 0, rows), band_end = clamp(rows - bottom, 0, rows).
//   Taps reaching past the band repeat its first or last row; margin rows are never taps.
// - Band rows: dst = (a0*X + sum aj*(Uj + Dj) + 16384) >> 15 in int32, stored as the low 16 bits
//   (wraps, no saturation). Only the first `width` pixels of a band row are written.
// - The _simd kernels saturate the pair sums and the packed result in groups of four values;
//   they equal the scalar kernels whenever every input lies within -16383..16383 (-8191..8191
//   for 3 taps). They read and write nothing at or beyond value 3*width of a row, need no
//   alignment of the images or of stride, and empty the MMX state (EMMS) on every path.
//   The SIMD slots hold the variant of the register width the processor offers (64, 128, 256
//   or 512 bits, below); every width gives the same image for every input.
// - rows <= 0: nothing is read or written. Always returns 0.
#pragma once

#include <cstdint>

#include "base/pixel_yc.h"

typedef int (*LowpassKernel)(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom,
                             int stride, int width);

// Q15 coefficients a0..a7 per filter length (row t is the filter of 2t + 3 taps); unused
// entries are 0. a0 + 2*(a1 + ... + am) = 32768 in every row.
extern const int16_t lowpass_coefficients[7][8];

int lowpass3(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width);
int lowpass5(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width);
int lowpass7(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width);
int lowpass9(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width);
int lowpass11(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width);
int lowpass13(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width);
int lowpass15(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width);

// The SIMD variants, one table of the seven lengths per register width: MMX (the floor, for
// processors without SSE2), SSE2, AVX2, AVX-512 with VNNI.
extern const LowpassKernel lowpass_mmx_kernels[7];
extern const LowpassKernel lowpass_sse2_kernels[7];
extern const LowpassKernel lowpass_avx2_kernels[7];
extern const LowpassKernel lowpass_avx512_kernels[7];
