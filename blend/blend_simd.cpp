/*
 * The SIMD slot names forward each call unchanged to the matching scalar kernel, so they give
 * exactly its results, rows <= 0 and width <= 0 included.
 */
#include "blend.h"

// Placeholder SIMD half: the scalar kernels.
void blend_single_simd(PIXEL_YC *d, const PIXEL_YC *s, const int16_t *a, const int16_t *b, int r, int st, int w) { blend_single(d, s, a, b, r, st, w); }
void blend_min_simd(PIXEL_YC *d, const PIXEL_YC *s, const int16_t *a, const int16_t *b, int r, int st, int w) { blend_min(d, s, a, b, r, st, w); }
void blend_max_simd(PIXEL_YC *d, const PIXEL_YC *s, const int16_t *a, const int16_t *b, int r, int st, int w) { blend_max(d, s, a, b, r, st, w); }
