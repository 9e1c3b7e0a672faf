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
// - Scalar kernels touch exactly the `width` first pixels of each of the `rows` rows.
// - SIMD kernels work in groups of four pixels. When the row's stride holds the whole last
//   group (stride >= G = 4*ceil(width/4)), pixels width..G-1 of every processed row, the
//   last included, are blended too, each with the weights of its own column; the buffers
//   must then extend to pixel G-1 of the last row. Otherwise the row is finished one pixel
//   at a time, and nothing at or past `width` is read or written.
// - A kernel sees its `stride` columns as its own: in an alternate-row call (stride
//   2*max_w) pixels width..G-1 are the first pixels of the other parity's next row when
//   max_w < G, so a caller that splits rows between threads must not hand such a picture
//   to a SIMD slot (the scalar slot of the same kind gives the same values).
// - rows <= 0 or width <= 0: nothing is read or written. dst may not overlap src or a map.
#pragma once

#include <cstdint>

#include "../pipeline/pixel_yc.h"

typedef void (*BlendKernel)(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a,
                            const int16_t *map_b, int rows, int stride, int width);

void blend_single(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                  int rows, int stride, int width);
void blend_min(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
               int rows, int stride, int width);
void blend_max(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
               int rows, int stride, int width);
void blend_single_simd(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a,
                       const int16_t *map_b, int rows, int stride, int width);
void blend_min_simd(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width);
void blend_max_simd(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width);
