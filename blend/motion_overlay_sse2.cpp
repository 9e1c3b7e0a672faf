// The motion display with the colours of eight pixels computed at a time on 128-bit registers.
// Each pixel's (cb, cr) lies between two y values, so no wider store can leave y untouched:
// the colours go out as one 32-bit store per pixel. The arithmetic is the scalar one, exact.
#include <emmintrin.h>

#include "blend_lanes_sse2.h"
#include "blend_pixel.h"
#include "motion_overlay.h"

namespace {

// (m * -2231) >> 13 and (m * 3435) >> 13 of pixels p, p+1 from `mm` = m_p m_p m_p m_p m_p+1
// m_p+1 m_p+1 m_p+1: one multiply-add of (m, m) with (-2231, 0) and with (3435, 0) gives each
// 32-bit product exactly.
inline __m128i colour_sums(__m128i mm) {
    const __m128i factors = _mm_set_epi16(0, 3435, 0, -2231, 0, 3435, 0, -2231);
    return _mm_srai_epi32(_mm_madd_epi16(mm, factors), 13);
}

// The colours of pixels 0..7 with weights m: cb0 cr0 cb1 cr1 ... as 16-bit values, pixels
// 0..3 in `lo`, 4..7 in `hi`. Every colour fits in 16 bits (|m| <= 32768), so the signed
// pack keeps each value as the scalar int16 conversion does.
inline void colours(__m128i m, __m128i &lo, __m128i &hi) {
    const __m128i m0123 = _mm_unpacklo_epi16(m, m), m4567 = _mm_unpackhi_epi16(m, m);
    lo = _mm_packs_epi32(colour_sums(_mm_unpacklo_epi32(m0123, m0123)), colour_sums(_mm_unpackhi_epi32(m0123, m0123)));
    hi = _mm_packs_epi32(colour_sums(_mm_unpacklo_epi32(m4567, m4567)), colour_sums(_mm_unpackhi_epi32(m4567, m4567)));
}

// One pixel's colour pair, lane 0 of `pairs`, in a single 32-bit store over cb and cr.
inline void store_colour(PIXEL_YC &pixel, __m128i pairs) {
    const int32_t colour = _mm_cvtsi128_si32(pairs);
    __builtin_memcpy(&pixel.cb, &colour, 4);
}

// The colour pairs of four pixels, one 32-bit lane each, to pixels 0..3 at p.
inline void store_colours(PIXEL_YC *p, __m128i pairs) {
    store_colour(p[0], pairs);
    store_colour(p[1], _mm_shuffle_epi32(pairs, 1));
    store_colour(p[2], _mm_shuffle_epi32(pairs, 2));
    store_colour(p[3], _mm_shuffle_epi32(pairs, 3));
}

template <typename Lanes>
void paint_rows(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int rows, int stride, int width) {
    const int stepped = width > 0 ? width & ~7 : 0;
    for (int r = 0; r < rows; ++r) {
        const intptr_t row = (intptr_t)r * stride;
        int j = 0;
        for (; j < stepped; j += 8) {
            __m128i lo, hi;
            colours(Lanes::load8(map_a, map_b, row + j), lo, hi);
            store_colours(dst + row + j, lo);
            store_colours(dst + row + j + 4, hi);
        }
        for (; j < width; ++j)
            paint_pixel(dst[row + j], Lanes::at(map_a, map_b, row + j));
    }
}

}  // namespace

void motion_overlay_sse2(PIXEL_YC *dst, const int16_t *map_a, const int16_t *map_b, int use_max, int rows,
                         int stride, int width) {
    if (!map_b)
        paint_rows<LanesSingle>(dst, map_a, map_b, rows, stride, width);
    else if (use_max)
        paint_rows<LanesMax>(dst, map_a, map_b, rows, stride, width);
    else
        paint_rows<LanesMin>(dst, map_a, map_b, rows, stride, width);
}
