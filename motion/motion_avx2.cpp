// AVX2 motion detection: the row driver of motion_rows.h on 256-bit registers, sixteen pixels
// at a time. Each 128-bit lane works on eight pixels of its own; groups of eight or four at
// the row ends run in the low lane alone.
#include <immintrin.h>

#include "motion_rows.h"

namespace {

struct Avx2 {
    typedef __m256i Reg;
    typedef __m256 Float;
    static constexpr int LANES = 16;

    template <int N> static Reg load(const int16_t *p) {
        if constexpr (N == 16)
            return _mm256_loadu_si256((const __m256i *)p);
        else if constexpr (N == 8)
            return _mm256_zextsi128_si256(_mm_loadu_si128((const __m128i *)p));
        else
            return _mm256_zextsi128_si256(_mm_loadl_epi64((const __m128i *)p));
    }
    template <int N> static void store(int16_t *p, Reg v) {
        if constexpr (N == 16)
            _mm256_storeu_si256((__m256i *)p, v);
        else if constexpr (N == 8)
            _mm_storeu_si128((__m128i *)p, _mm256_castsi256_si128(v));
        else
            _mm_storel_epi64((__m128i *)p, _mm256_castsi256_si128(v));
    }
    static Reg zero() { return _mm256_setzero_si256(); }
    static Reg subs(Reg a, Reg b) { return _mm256_subs_epi16(a, b); }
    static Reg max(Reg a, Reg b) { return _mm256_max_epi16(a, b); }
    static Reg min(Reg a, Reg b) { return _mm256_min_epi16(a, b); }
    static Reg avg(Reg a, Reg b) { return _mm256_avg_epu16(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    // Within each 128-bit lane, which is all a group of four or eight uses.
    static Reg words_up(Reg a) { return _mm256_slli_si256(a, 2); }
    static Reg words_down(Reg a) { return _mm256_srli_si256(a, 2); }

    // Per 128-bit lane: the largest of the three values of each of eight pixels, from their
    // 24 values v0..v23 in x, y, z (pixel p holds v3p..v3p+2). Value 3p + k sits in word
    // (3p + k) mod 8 of one of the three vectors, and the three words at any position come
    // from different vectors: two blends gather component k of all eight pixels, in an order
    // that is the order of component 0 moved k words up. Moving components 1 and 2 back
    // lines the pixels up; one byte shuffle then puts them in column order.
    static Reg pixel_maxima(__m256i x, __m256i y, __m256i z) {
        const __m256i c0 = _mm256_blend_epi16(_mm256_blend_epi16(x, y, 0x92), z, 0x24);  // x y z x y z x y
        const __m256i c1 = _mm256_blend_epi16(_mm256_blend_epi16(x, y, 0x24), z, 0x49);  // z x y z x y z x
        const __m256i c2 = _mm256_blend_epi16(_mm256_blend_epi16(x, y, 0x49), z, 0x92);  // y z x y z x y z
        const __m256i m = _mm256_max_epi16(_mm256_max_epi16(c0, _mm256_alignr_epi8(c1, c1, 2)),
                                           _mm256_alignr_epi8(c2, c2, 4));  // p0 p3 p6 p1 p4 p7 p2 p5
        const __m256i order = _mm256_setr_epi8(0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11,  //
                                               0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11);
        return _mm256_shuffle_epi8(m, order);
    }

    // Sixteen pixels are 48 values in three 256-bit loads; regrouping their 128-bit halves
    // gives each lane the 24 values of its eight pixels.
    static Reg group16(const int16_t *c, const int16_t *o) {
        const Reg a = absolute_difference<Avx2>(load<16>(c), load<16>(o));            // v0..7   v8..15
        const Reg b = absolute_difference<Avx2>(load<16>(c + 16), load<16>(o + 16));  // v16..23 v24..31
        const Reg e = absolute_difference<Avx2>(load<16>(c + 32), load<16>(o + 32));  // v32..39 v40..47
        return pixel_maxima(_mm256_blend_epi32(a, b, 0xF0), _mm256_permute2x128_si256(a, e, 0x21),
                            _mm256_blend_epi32(b, e, 0xF0));
    }

    static Float widen_lo(Reg m) { return _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(m, _mm256_setzero_si256())); }
    static Float widen_hi(Reg m) { return _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(m, _mm256_setzero_si256())); }
    static Float mul(Float a, Float b) { return _mm256_mul_ps(a, b); }
    static Float min_ps(Float a, Float b) { return _mm256_min_ps(a, b); }
    static Float cap() { return _mm256_set1_ps(4096.0f); }
    static Reg narrow(Float lo, Float hi) {
        return _mm256_packs_epi32(_mm256_cvtps_epi32(lo), _mm256_cvtps_epi32(hi));
    }

    // f' = 4096 / q^2 from the reciprocal estimate of q^2, the MMX variant's instruction.
    static Float factor(int threshold) {
        __m128 q = _mm_cvtsi32_ss(_mm_setzero_ps(), 8 * threshold);
        q = _mm_mul_ss(q, q);
        const __m128 r = _mm_rcp_ss(q);
        return _mm256_mul_ps(_mm256_broadcastss_ps(r), _mm256_set1_ps(4096.0f));
    }
    // 96 bytes of each image per step of sixteen pixels: two fetches leave no gap over 64.
    static void prefetch_ahead(const PIXEL_YC *p) {
        _mm_prefetch((const char *)p, _MM_HINT_T0);
        _mm_prefetch((const char *)p + 64, _MM_HINT_T0);
    }
    // No MMX register is used here; emptying anyway keeps the slot's promise, like the MMX
    // variant. The row helpers take the factor in a 256-bit register and so return with the
    // upper halves in use, and the compiler adds no VZEROUPPER after the last call. Left
    // dirty, they would slow every SSE instruction that runs after this kernel.
    static void leave() {
        _mm_empty();
        _mm256_zeroupper();
    }
};

}  // namespace

void motion_detect_avx2(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows, int stride,
                        int width, int threshold) {
    motion_rows<Avx2>(other, current, map, rows, stride, width, threshold);
}
