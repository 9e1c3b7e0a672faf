// The four-pixel blend step on 64-bit MMX registers and the row loop around it, shared by
// blend_mmx.cpp (MMX only) and blend_minmax_mmx.cpp (MMX with the SSE integer min/max).
// Everything sits in an unnamed namespace, so each file keeps the copy built with its own
// flags.
#pragma once

#include <mmintrin.h>

#include <cstdint>

#include "base/pixel_yc.h"
#include "blend_pixel.h"

namespace {

// Unaligned 8-byte load and store: pixels are only 2-byte aligned.
inline __m64 load_m64(const void *p) {
    __m64 v;
    __builtin_memcpy(&v, p, 8);
    return v;
}
inline void store_m64(void *p, __m64 v) { __builtin_memcpy(p, &v, 8); }

// One 64-bit word of four values: pairs each U with its F, (U, F), and multiply-adds them
// with the (n, m) pairs of the values' pixels, giving U*n + F*m as a finished 32-bit sum
// per value. weights_lo serves values 0 and 1 of the word, weights_hi values 2 and 3.
inline __m64 blend_word(__m64 f, __m64 u, __m64 weights_lo, __m64 weights_hi) {
    const __m64 lo = _mm_srai_pi32(_mm_madd_pi16(_mm_unpacklo_pi16(u, f), weights_lo), 12);
    const __m64 hi = _mm_srai_pi32(_mm_madd_pi16(_mm_unpackhi_pi16(u, f), weights_hi), 12);
    // Signed saturation; for weights 0..4096 every sum already lies between F and U.
    return _mm_packs_pi32(lo, hi);
}

// Pixels 0..3 at dst/src with weights m = (m0 m1 m2 m3). Their twelve values are three
// words: y0 cb0 cr0 y1 | cb1 cr1 y2 cb2 | cr2 y3 cb3 cr3, so the weight pairs the words
// need are (0 0)(0 1) | (1 1)(2 2) | (2 3)(3 3).
inline void blend_step(PIXEL_YC *dst, const PIXEL_YC *src, __m64 m, __m64 one) {
    // A weight above 4096 read as unsigned (negative ones included) gets n = 0.
    const __m64 n = _mm_subs_pu16(one, m);
    const __m64 nm01 = _mm_unpacklo_pi16(n, m);  // n0 m0 n1 m1
    const __m64 nm23 = _mm_unpackhi_pi16(n, m);  // n2 m2 n3 m3
    const __m64 nm00 = _mm_unpacklo_pi32(nm01, nm01);
    const __m64 nm11 = _mm_unpackhi_pi32(nm01, nm01);
    const __m64 nm22 = _mm_unpacklo_pi32(nm23, nm23);
    const __m64 nm33 = _mm_unpackhi_pi32(nm23, nm23);

    int16_t *d = &dst->y;
    const int16_t *s = &src->y;
    const __m64 w1 = blend_word(load_m64(d), load_m64(s), nm00, nm01);
    const __m64 w2 = blend_word(load_m64(d + 4), load_m64(s + 4), nm11, nm22);
    const __m64 w3 = blend_word(load_m64(d + 8), load_m64(s + 8), nm23, nm33);
    store_m64(d, w1);
    store_m64(d + 4, w2);
    store_m64(d + 8, w3);
}

// The row loop of the SIMD kernels. Weight supplies `lanes` (the four weights of a step)
// and `at` (one pixel's weight, for the scalar finish).
//
// Groups of four run only while the whole group lies within the width; the last 1..3
// pixels of a row are finished one at a time with the scalar arithmetic, which gives the
// same values. A group reaching past the width would touch pixels the call does not own:
// in an alternate-row call (stride 2*max_w) the pixels after column max_w - 1 are the
// first pixels of the other thread's row, and after the picture's last row there may be
// no memory at all. The stride alone cannot tell those apart from padding.
template <typename Weight>
void blend_rows_mmx(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width) {
    if (rows > 0 && width > 0) {
        const int grouped = width & ~3;
        const __m64 one = _mm_set1_pi16(4096);
        for (int r = 0; r < rows; ++r) {
            const intptr_t row = (intptr_t)r * stride;
            int j = 0;
            for (; j < grouped; j += 4)
                blend_step(dst + row + j, src + row + j, Weight::lanes(map_a, map_b, row + j), one);
            for (; j < width; ++j)
                blend_pixel(dst[row + j], src[row + j], Weight::at(map_a, map_b, row + j));
        }
    }
    _mm_empty();  // every path: the caller may use x87 floating point next
}

}  // namespace
