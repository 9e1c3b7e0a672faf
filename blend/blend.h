// Motion-weighted blend kernels: dst = (m*F + (4096 - m)*U) >> 12 per component, in place.
//
// Contract:
// - dst: the filtered picture F on entry, the blended picture on return; src: the unfiltered
//   picture U, read only. map_a (and map_b for the two-map kernels): int16 weights, read only.
//   Images and maps share `stride`, counted in elements (pixels or weights).
// - m is map_a[j], or the smaller / larger of map_a[j] and map_b[j] (signed compare).
//   Single-map kernels never read map_b; it may be null.
// - Scalar: int32 products, the sum wrapping like a 32-bit register, >> 12 arithmetic (toward
//   minus infinity, no rounding term), stored as int16. SIMD: n = 4096 -us m, the same sums,
//   packed with signed saturation. Weights 0..4096 give the same values in every slot; the
//   result then lies between F and U.
// - Every kernel reads and writes exactly the `width` first pixels (and weights) of each of
//   the `rows` rows, whatever the stride: the SIMD kernels work in groups of four while a
//   whole group lies within the width and finish the last 1..3 pixels one at a time with
//   the scalar arithmetic. So an alternate-row call (stride 2*max_w) never touches the
//   other parity's rows, and nothing past the last row's width needs to exist.
// - rows <= 0 or width <= 0: nothing is read or written. dst may not overlap src or a map.
// - The SIMD slots hold one of the register-width variants below, the widest the processor
//   offers. Every variant gives the same values for every input, weights outside 0..4096 included: the same groups of four with the SIMD
//   arithmetic, the same scalar finish of the last 1..3 pixels, so the width never shows.
#pragma once

#include <cstdint>

#include "base/pixel_yc.h"

typedef void (*BlendKernel)(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a,
                            const int16_t *map_b, int rows, int stride, int width);

void blend_single(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                  int rows, int stride, int width);
void blend_min(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
               int rows, int stride, int width);
void blend_max(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
               int rows, int stride, int width);

// The register widths behind the SIMD slots (blend_single_simd, blend_min_simd and
// blend_max_simd). Each runs only where the processor has its instruction set: MMX (with the
// SSE integer min/max on MMX registers for the two-map kernels), SSE2, AVX2. Every variant
// leaves the MMX state empty on return, as the slots promise, although only the MMX ones use
// MMX registers.
void blend_single_mmx(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                      int rows, int stride, int width);
void blend_min_mmx(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                   int rows, int stride, int width);
void blend_max_mmx(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                   int rows, int stride, int width);
void blend_single_sse2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                       int rows, int stride, int width);
void blend_min_sse2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width);
void blend_max_sse2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width);
void blend_single_avx2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                       int rows, int stride, int width);
void blend_min_avx2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width);
void blend_max_avx2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width);
