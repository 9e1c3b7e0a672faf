// Motion-weighted blend kernels: dst = (m*F + (4096 - m)*U) >> 12 per component, in place.
//
// Contract:
// - dst: the filtered picture on entry, the blended picture on return; src: the unfiltered
//   picture, read only. map_a (and map_b for the two-map kernels): weights, int16.
//   Images and maps share `stride`, counted in elements (pixels or weights).
// - m is map_a[j], or the smaller / larger of map_a[j] and map_b[j] (signed compare).
// - Single-map kernels never read map_b; it may be null.
// - Exactly the `width` pixels of each of the `rows` rows are changed; nothing outside the
//   given rows is read or written, whatever the stride (the SIMD kernels finish a row
//   without room for a whole last group one pixel at a time). rows <= 0 or width <= 0:
//   no pixel is touched.
// - Weights 0..4096 give the same result in every slot.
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
