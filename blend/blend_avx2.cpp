// The SIMD blends on 256-bit registers: sixteen pixels a step, as two runs of eight side by
// side. 256-bit unpacks, shuffles and packs work within each 128-bit lane, so the low lane
// holds pixels 0..7 and the high lane pixels 8..15, each laid out as in the 128-bit step;
// the weights of a step load straight into that split. Rows end with the 128-bit steps.
#include <immintrin.h>

#include "blend.h"
#include "blend_step_sse2.h"

namespace {

inline __m256i load_256(const int16_t *p) { return _mm256_loadu_si256((const __m256i *)p); }

struct Lanes16Single : LanesSingle {
    static __m256i load16(const int16_t *map_a, const int16_t *, intptr_t i) { return load_256(map_a + i); }
};
struct Lanes16Min : LanesMin {
    static __m256i load16(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return _mm256_min_epi16(load_256(map_a + i), load_256(map_b + i));
    }
};
struct Lanes16Max : LanesMax {
    static __m256i load16(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return _mm256_max_epi16(load_256(map_a + i), load_256(map_b + i));
    }
};

// Word k of pixels 0..7 in the low lane, word k of pixels 8..15 (24 values on) in the high.
inline __m256i load_words(const int16_t *p) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load_128(p)), load_128(p + 24), 1);
}
inline void store_words(int16_t *p, __m256i v) {
    store_128(p, _mm256_castsi256_si128(v));
    store_128(p + 24, _mm256_extracti128_si256(v, 1));
}

inline __m256i blend_sums(__m256i uf, __m256i nm) { return _mm256_srai_epi32(_mm256_madd_epi16(uf, nm), 12); }

inline __m256i blend_word(__m256i f, __m256i u, __m256i w_lo, __m256i w_hi) {
    return _mm256_packs_epi32(blend_sums(_mm256_unpacklo_epi16(u, f), w_lo),
                              blend_sums(_mm256_unpackhi_epi16(u, f), w_hi));
}

// The value-to-pixel spreads of the 128-bit step, in each lane.
inline __m256i pairs_0001(__m256i nm) { return _mm256_shuffle_epi32(nm, _MM_SHUFFLE(1, 0, 0, 0)); }
inline __m256i pairs_1122(__m256i nm) { return _mm256_shuffle_epi32(nm, _MM_SHUFFLE(2, 2, 1, 1)); }
inline __m256i pairs_2333(__m256i nm) { return _mm256_shuffle_epi32(nm, _MM_SHUFFLE(3, 3, 3, 2)); }

// Pixels 0..15 at d/s with the sixteen weights m (pixels 0..7 low lane, 8..15 high lane).
inline void blend_step16(int16_t *d, const int16_t *s, __m256i m) {
    // A weight above 4096 read as unsigned (negative ones included) gets n = 0.
    const __m256i n = _mm256_subs_epu16(_mm256_set1_epi16(4096), m);
    const __m256i nm_lo = _mm256_unpacklo_epi16(n, m);  // pixels 0..3 | 8..11
    const __m256i nm_hi = _mm256_unpackhi_epi16(n, m);  // pixels 4..7 | 12..15
    const __m256i w0 = blend_word(load_words(d), load_words(s), pairs_0001(nm_lo), pairs_1122(nm_lo));
    const __m256i w1 = blend_word(load_words(d + 8), load_words(s + 8), pairs_2333(nm_lo), pairs_0001(nm_hi));
    const __m256i w2 = blend_word(load_words(d + 16), load_words(s + 16), pairs_1122(nm_hi), pairs_2333(nm_hi));
    store_words(d, w0);
    store_words(d + 8, w1);
    store_words(d + 16, w2);
}

template <typename Lanes>
void blend_rows_avx2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                     int rows, int stride, int width) {
    const int wide = width & ~15;  // whole steps of sixteen within the width
    for (int r = 0; r < rows && width > 0; ++r) {
        const intptr_t row = (intptr_t)r * stride;
        int j = 0;
        for (; j < wide; j += 16)
            blend_step16(&dst[row + j].y, &src[row + j].y, Lanes::load16(map_a, map_b, row + j));
        blend_row_finish<Lanes>(dst, src, map_a, map_b, row, j, width);
    }
    _mm256_zeroupper();  // not always done by the compiler; SSE code after us would pay for it
    _mm_empty();  // the slot's promise, kept by every width: the caller may use x87 next
}

}  // namespace

void blend_single_avx2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                       int rows, int stride, int width) {
    blend_rows_avx2<Lanes16Single>(dst, src, map_a, map_b, rows, stride, width);
}

void blend_min_avx2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width) {
    blend_rows_avx2<Lanes16Min>(dst, src, map_a, map_b, rows, stride, width);
}

void blend_max_avx2(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a, const int16_t *map_b,
                    int rows, int stride, int width) {
    blend_rows_avx2<Lanes16Max>(dst, src, map_a, map_b, rows, stride, width);
}
