// SSE2 motion detection: the row driver of motion_rows.h on 128-bit registers, eight pixels
// at a time.
#include <emmintrin.h>

#include "motion_rows.h"

namespace {

struct Sse2 {
    typedef __m128i Reg;
    typedef __m128 Float;
    static constexpr int LANES = 8;

    template <int N> static Reg load(const int16_t *p) {
        return N == 8 ? _mm_loadu_si128((const __m128i *)p) : _mm_loadl_epi64((const __m128i *)p);
    }
    template <int N> static void store(int16_t *p, Reg v) {
        if (N == 8)
            _mm_storeu_si128((__m128i *)p, v);
        else
            _mm_storel_epi64((__m128i *)p, v);
    }
    static Reg zero() { return _mm_setzero_si128(); }
    static Reg subs(Reg a, Reg b) { return _mm_subs_epi16(a, b); }
    static Reg max(Reg a, Reg b) { return _mm_max_epi16(a, b); }
    static Reg min(Reg a, Reg b) { return _mm_min_epi16(a, b); }
    static Reg avg(Reg a, Reg b) { return _mm_avg_epu16(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg words_up(Reg a) { return _mm_slli_si128(a, 2); }
    static Reg words_down(Reg a) { return _mm_srli_si128(a, 2); }

    // The largest of the three values of each of eight pixels, from their 24 values v0..v23
    // in x, y, z (pixel p holds v3p..v3p+2). Interleaving brings pixels p and p + 4 together
    // in each 32-bit unit; three vectors of such units in the order (0,4) (1,5) (2,6) (3,7)
    // then hold the three components of every pixel, and only their maximum matters.
    static Reg pixel_maxima(__m128i x, __m128i y, __m128i z) {
        const __m128i a = _mm_unpacklo_epi16(x, _mm_srli_si128(y, 8));  // v0 v12 v1 v13 v2 v14 v3 v15
        const __m128i b = _mm_unpacklo_epi16(_mm_srli_si128(x, 8), z);  // v4 v16 v5 v17 v6 v18 v7 v19
        const __m128i c = _mm_unpacklo_epi16(y, _mm_srli_si128(z, 8));  // v8 v20 v9 v21 v10 v22 v11 v23
        // Units by pixel pair: a (0,4)(0,4)(0,4)(1,5), b (1,5)(1,5)(2,6)(2,6), c (2,6)(3,7)(3,7)(3,7).
        const __m128i ab = _mm_unpacklo_epi32(a, b);  // a0 b0 a1 b1
        const __m128i bc = _mm_unpackhi_epi32(b, c);  // b2 c2 b3 c3
        const __m128i first = _mm_unpacklo_epi64(ab, bc);
        const __m128i second = _mm_unpackhi_epi64(ab, bc);
        const __m128i third = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(c), _MM_SHUFFLE(1, 0, 3, 2)));  // a2 a3 c0 c1
        __m128i m = _mm_max_epi16(_mm_max_epi16(first, second), third);  // p0 p4 p1 p5 p2 p6 p3 p7
        m = _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
        return _mm_shuffle_epi32(m, _MM_SHUFFLE(3, 1, 2, 0));
    }

    static Float widen_lo(Reg m) { return _mm_cvtepi32_ps(_mm_unpacklo_epi16(m, _mm_setzero_si128())); }
    static Float widen_hi(Reg m) { return _mm_cvtepi32_ps(_mm_unpackhi_epi16(m, _mm_setzero_si128())); }
    static Float mul(Float a, Float b) { return _mm_mul_ps(a, b); }
    static Float min_ps(Float a, Float b) { return _mm_min_ps(a, b); }
    static Float cap() { return _mm_set1_ps(4096.0f); }
    static Reg narrow(Float lo, Float hi) { return _mm_packs_epi32(_mm_cvtps_epi32(lo), _mm_cvtps_epi32(hi)); }

    // f' = 4096 / q^2 from the reciprocal estimate of q^2, as in the MMX variant.
    static Float factor(int threshold) {
        __m128 q = _mm_cvtsi32_ss(_mm_setzero_ps(), 8 * threshold);
        q = _mm_mul_ss(q, q);
        const __m128 r = _mm_rcp_ss(q);
        return _mm_mul_ps(_mm_shuffle_ps(r, r, 0), _mm_set1_ps(4096.0f));
    }
    // 48 bytes of each image per step of eight pixels.
    static void prefetch_ahead(const PIXEL_YC *p) { _mm_prefetch((const char *)p, _MM_HINT_T0); }
    // No MMX register is used here; emptying anyway keeps the slot's promise to callers
    // whatever state they come with, like the MMX variant.
    static void leave() { _mm_empty(); }
};

}  // namespace

void motion_detect_sse2(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows, int stride,
                        int width, int threshold) {
    motion_rows<Sse2>(other, current, map, rows, stride, width, threshold);
}
