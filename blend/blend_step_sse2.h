// The blend steps of eight and four pixels on 128-bit registers, shared by blend_sse2.cpp and
// blend_avx2.cpp (which finishes its rows with them). Everything sits in an unnamed namespace,
// so each file keeps the copy built with its own flags.
//
// Each value is computed as in the MMX step: its (U, F) pair multiply-added with its pixel's
// (n, m) pair, n = 4096 -us m, the 32-bit sum shifted right arithmetically by 12 and packed
// with signed saturation. Only the number of values per register differs, so every value
// comes out identical, whatever the weights.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "base/pixel_yc.h"
#include "blend_lanes_sse2.h"
#include "blend_pixel.h"

namespace {

// U*n + F*m >> 12 for the four values of (U, F) pairs `uf` with weight pairs `nm`.
inline __m128i blend_sums(__m128i uf, __m128i nm) { return _mm_srai_epi32(_mm_madd_epi16(uf, nm), 12); }

// One 128-bit word of eight values; w_lo holds the (n, m) pairs of values 0..3, w_hi those of
// values 4..7.
inline __m128i blend_word(__m128i f, __m128i u, __m128i w_lo, __m128i w_hi) {
    return _mm_packs_epi32(blend_sums(_mm_unpacklo_epi16(u, f), w_lo), blend_sums(_mm_unpackhi_epi16(u, f), w_hi));
}

// The (n, m) pairs of four consecutive pixels p..p+3 (one 32-bit pair each) spread over the
// values of those pixels: three values a pixel, so the values run p p p p+1 | p+1 p+1 p+2 p+2
// | p+2 p+3 p+3 p+3. Eight pixels are two such runs: words y0..cb2 | cr2..y5 | cb5..cr7.
inline __m128i pairs_0001(__m128i nm) { return _mm_shuffle_epi32(nm, _MM_SHUFFLE(1, 0, 0, 0)); }
inline __m128i pairs_1122(__m128i nm) { return _mm_shuffle_epi32(nm, _MM_SHUFFLE(2, 2, 1, 1)); }
inline __m128i pairs_2333(__m128i nm) { return _mm_shuffle_epi32(nm, _MM_SHUFFLE(3, 3, 3, 2)); }

// Pixels 0..7 at d/s (24 values, three words an image) with the eight weights m.
inline void blend_step8(int16_t *d, const int16_t *s, __m128i m) {
    // A weight above 4096 read as unsigned (negative ones included) gets n = 0.
    const __m128i n = _mm_subs_epu16(_mm_set1_epi16(4096), m);
    const __m128i nm0123 = _mm_unpacklo_epi16(n, m);
    const __m128i nm4567 = _mm_unpackhi_epi16(n, m);
    const __m128i w0 = blend_word(load_128(d), load_128(s), pairs_0001(nm0123), pairs_1122(nm0123));
    const __m128i w1 = blend_word(load_128(d + 8), load_128(s + 8), pairs_2333(nm0123), pairs_0001(nm4567));
    const __m128i w2 = blend_word(load_128(d + 16), load_128(s + 16), pairs_1122(nm4567), pairs_2333(nm4567));
    store_128(d, w0);
    store_128(d + 8, w1);
    store_128(d + 16, w2);
}

// Pixels 0..3 (12 values): one whole word and the first half of the next, which needs only
// the sums of its values 0..3; m holds the four weights in its low half.
inline void blend_step4(int16_t *d, const int16_t *s, __m128i m) {
    const __m128i n = _mm_subs_epu16(_mm_set1_epi16(4096), m);
    const __m128i nm0123 = _mm_unpacklo_epi16(n, m);
    const __m128i w0 = blend_word(load_128(d), load_128(s), pairs_0001(nm0123), pairs_1122(nm0123));
    const __m128i uf = _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i *)(s + 8)),
                                          _mm_loadl_epi64((const __m128i *)(d + 8)));
    const __m128i sums = blend_sums(uf, pairs_2333(nm0123));
    store_128(d, w0);
    _mm_storel_epi64((__m128i *)(d + 8), _mm_packs_epi32(sums, sums));
}

// Steps of eight, then four, then single pixels, for one row of `width` pixels. Groups of
// four (of any register width) run only while the whole group lies within the width, and
// the last 1..3 pixels take the scalar arithmetic, as in the MMX variant; a step reaching
// past the width could touch the other parity's row in an alternate-row call, or memory past
// the picture. `j` is where the caller's wider steps stopped.
template <typename Lanes>
inline void blend_row_finish(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                             intptr_t row, int j, int width) {
    const int grouped = width & ~3;
    for (; j + 8 <= grouped; j += 8)
        blend_step8(&dst[row + j].y, &src[row + j].y, Lanes::load8(map_a, map_b, row + j));
    if (j < grouped) {
        blend_step4(&dst[row + j].y, &src[row + j].y, Lanes::load4(map_a, map_b, row + j));
        j += 4;
    }
    for (; j < width; ++j)
        blend_pixel(dst[row + j], src[row + j], Lanes::at(map_a, map_b, row + j));
}

}  // namespace
