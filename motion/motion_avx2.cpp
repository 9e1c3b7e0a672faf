// AVX2 motion detection: the MMX variant's arithmetic sixteen pixels at a time in 256-bit
// registers, row-interleaved like the SSE2 variant (the differences of row i + 1 just before
// the weights of row i). The same saturating differences, rank, rounding average, factor
// from the reciprocal estimate, single-precision curve, conversion and pack, on the same
// entries, so the map is the MMX variant's value for value. Each 128-bit lane works on eight
// pixels of its own; groups of eight or four at the row ends run in the low lane alone.
#include <immintrin.h>

#include "motion_kernel.h"

namespace {

// Steps of N = 16, 8 or 4 values; pointers are only 2-byte aligned in general. Shorter loads
// leave the lanes above them zero.
template <int N> inline __m256i load(const int16_t *p) {
    if constexpr (N == 16)
        return _mm256_loadu_si256((const __m256i *)p);
    else if constexpr (N == 8)
        return _mm256_zextsi128_si256(_mm_loadu_si128((const __m128i *)p));
    else
        return _mm256_zextsi128_si256(_mm_loadl_epi64((const __m128i *)p));
}
template <int N> inline void store(int16_t *p, __m256i v) {
    if constexpr (N == 16)
        _mm256_storeu_si256((__m256i *)p, v);
    else if constexpr (N == 8)
        _mm_storeu_si128((__m128i *)p, _mm256_castsi256_si128(v));
    else
        _mm_storel_epi64((__m128i *)p, _mm256_castsi256_si128(v));
}

inline const int16_t *values(const PIXEL_YC *p) { return reinterpret_cast<const int16_t *>(p); }

// Lanes kept of a row's last group, by width mod 4; the others become zero differences.
alignas(8) const int16_t TAIL_MASKS[4][4] = {
    {-1, -1, -1, -1}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}};

// |c - o| per value, in 0..32767: the subtraction and the negation both saturate.
inline __m256i absolute_difference(__m256i c, __m256i o) {
    const __m256i d = _mm256_subs_epi16(c, o);
    return _mm256_max_epi16(d, _mm256_subs_epi16(_mm256_setzero_si256(), d));
}

// Per 128-bit lane: the largest of the three values of each of eight pixels, from their 24
// values v0..v23 in x, y, z (pixel p holds v3p..v3p+2). Value 3p + k sits in word
// (3p + k) mod 8 of one of the three vectors, and the three words at any position come from
// different vectors: two blends gather component k of all eight pixels, in an order that
// is the order of component 0 moved k words up. Moving components 1 and 2 back lines the
// pixels up; one byte shuffle then puts them in column order.
inline __m256i pixel_maxima(__m256i x, __m256i y, __m256i z) {
    const __m256i c0 = _mm256_blend_epi16(_mm256_blend_epi16(x, y, 0x92), z, 0x24);  // x y z x y z x y
    const __m256i c1 = _mm256_blend_epi16(_mm256_blend_epi16(x, y, 0x24), z, 0x49);  // z x y z x y z x
    const __m256i c2 = _mm256_blend_epi16(_mm256_blend_epi16(x, y, 0x49), z, 0x92);  // y z x y z x y z
    const __m256i m = _mm256_max_epi16(_mm256_max_epi16(c0, _mm256_alignr_epi8(c1, c1, 2)),
                                       _mm256_alignr_epi8(c2, c2, 4));  // p0 p3 p6 p1 p4 p7 p2 p5
    const __m256i order = _mm256_setr_epi8(0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11,  //
                                           0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11);
    return _mm256_shuffle_epi8(m, order);
}

// D of the N pixels at c/o. Sixteen pixels are 48 values in three 256-bit loads; regrouping
// their 128-bit halves gives each lane the 24 values of its eight pixels. Eight or four
// pixels read only their own 24 or 12 values and use the low lane; for four, lanes 4..7
// carry no meaning.
template <int N> inline __m256i group_difference(const PIXEL_YC *current, const PIXEL_YC *other) {
    const int16_t *c = values(current), *o = values(other);
    if constexpr (N == 16) {
        const __m256i a = absolute_difference(load<16>(c), load<16>(o));            // v0..7   v8..15
        const __m256i b = absolute_difference(load<16>(c + 16), load<16>(o + 16));  // v16..23 v24..31
        const __m256i e = absolute_difference(load<16>(c + 32), load<16>(o + 32));  // v32..39 v40..47
        return pixel_maxima(_mm256_blend_epi32(a, b, 0xF0), _mm256_permute2x128_si256(a, e, 0x21),
                            _mm256_blend_epi32(b, e, 0xF0));
    } else {
        const __m256i x = absolute_difference(load<8>(c), load<8>(o));
        const __m256i y = absolute_difference(load<N>(c + 8), load<N>(o + 8));
        const __m256i z =
            N == 8 ? absolute_difference(load<8>(c + 16), load<8>(o + 16)) : _mm256_setzero_si256();
        return pixel_maxima(x, y, z);
    }
}

// Mean of the two largest values of each lane's cross, rounded up, with the MMX variant's
// running pair: second := max(second, min(largest, v)) before largest := max(largest, v).
inline __m256i cross_mean(__m256i centre, __m256i left, __m256i right, __m256i above, __m256i below) {
    __m256i largest = _mm256_max_epi16(above, below);
    __m256i second = _mm256_min_epi16(above, below);
    second = _mm256_max_epi16(second, _mm256_min_epi16(largest, left));
    largest = _mm256_max_epi16(largest, left);
    second = _mm256_max_epi16(second, _mm256_min_epi16(largest, right));
    largest = _mm256_max_epi16(largest, right);
    second = _mm256_max_epi16(second, _mm256_min_epi16(largest, centre));
    largest = _mm256_max_epi16(largest, centre);
    return _mm256_avg_epu16(largest, second);  // differences are 0..32767
}

// min(4096, m*m*f') in single precision, converted in the current rounding mode and packed
// with saturation. Widening and packing both work within lanes, so the pack restores the
// order the widening split.
inline __m256i weights(__m256i m, __m256 factor) {
    const __m256 cap = _mm256_set1_ps(4096.0f);
    __m256 lo = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(m, _mm256_setzero_si256()));
    __m256 hi = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(m, _mm256_setzero_si256()));
    lo = _mm256_min_ps(_mm256_mul_ps(_mm256_mul_ps(lo, lo), factor), cap);
    hi = _mm256_min_ps(_mm256_mul_ps(_mm256_mul_ps(hi, hi), factor), cap);
    return _mm256_packs_epi32(_mm256_cvtps_epi32(lo), _mm256_cvtps_epi32(hi));
}

struct Rows {
    const int16_t *d, *up, *down;                   // difference rows i, i - 1, i + 1
    int16_t *w;                                     // weight row i
    const PIXEL_YC *ahead_current, *ahead_other;  // image rows of the next difference row
};

template <int N> inline __m256i weight_step(Rows r, int x, __m256 factor) {
    return weights(cross_mean(load<N>(r.d + x), load<N>(r.d + x - 1), load<N>(r.d + x + 1), load<N>(r.up + x),
                              load<N>(r.down + x)),
                   factor);
}

// D columns 0..n-1 of one row, n a multiple of four; reads image columns 0..n-1.
void difference_run(const PIXEL_YC *c, const PIXEL_YC *o, int16_t *d, int n) {
    int x = 0;
    for (; x + 16 <= n; x += 16)
        store<16>(d + x, group_difference<16>(c + x, o + x));
    if (x + 8 <= n) {
        store<8>(d + x, group_difference<8>(c + x, o + x));
        x += 8;
    }
    if (x < n)
        store<4>(d + x, group_difference<4>(c + x, o + x));
}

// Weights of columns x..to-1 (to - x a multiple of four), every neighbour loaded: reads
// difference columns x-1..to of row i and x..to-1 of the rows above and below. The weight
// pass reads only rows in the cache, so meanwhile it fetches the images' next rows, the
// same columns (96 bytes per step, no gap over 64 bytes between fetches): otherwise the
// memory would idle here and the next difference row would wait for every line.
void weight_run(Rows r, int x, int to, __m256 factor) {
    for (; x + 16 <= to; x += 16) {
        _mm_prefetch((const char *)(r.ahead_current + x), _MM_HINT_T0);
        _mm_prefetch((const char *)(r.ahead_current + x) + 64, _MM_HINT_T0);
        _mm_prefetch((const char *)(r.ahead_other + x), _MM_HINT_T0);
        _mm_prefetch((const char *)(r.ahead_other + x) + 64, _MM_HINT_T0);
        store<16>(r.w + x, weight_step<16>(r, x, factor));
    }
    if (x + 8 <= to) {
        store<8>(r.w + x, weight_step<8>(r, x, factor));
        x += 8;
    }
    if (x < to)
        store<4>(r.w + x, weight_step<4>(r, x, factor));
}

// Rows with room for whole groups and a spare column, as in the MMX variant: zeros at
// columns -1 and G, the last group masked, no tests at the row ends.
void difference_row_roomy(const PIXEL_YC *c, const PIXEL_YC *o, int16_t *d, int width) {
    const int last = ((width + 3) & ~3) - 4;
    d[-1] = 0;
    difference_run(c, o, d, last);
    const __m256i tail = load<4>(TAIL_MASKS[width & 3]);
    store<4>(d + last, _mm256_and_si256(group_difference<4>(c + last, o + last), tail));
    d[last + 4] = 0;
}

// Rows without that room: exactly columns 0..width-1 are read and written, as in the MMX
// variant; the last width mod 4 pixels go through the group arithmetic on gathered copies.
void difference_row_narrow(const PIXEL_YC *c, const PIXEL_YC *o, int16_t *d, int width) {
    const int whole = width & ~3, rest = width & 3;
    difference_run(c, o, d, whole);
    if (rest) {
        PIXEL_YC cs[4] = {}, os[4] = {};
        for (int j = 0; j < rest; ++j) {
            cs[j] = c[whole + j];
            os[j] = o[whole + j];
        }
        int16_t out[4];
        store<4>(out, group_difference<4>(cs, os));
        for (int j = 0; j < rest; ++j)
            d[whole + j] = out[j];
    }
}

// Weights of columns 0..width-1 without reading outside them: the left neighbour of column
// 0 and the right neighbour of column width - 1 are zeros shifted in, the other groups load
// their neighbours, and the last width mod 4 pixels use gathered copies.
void weight_row_narrow(Rows r, int width, __m256 factor) {
    const int whole = width & ~3, rest = width & 3;
    if (whole > 0) {
        // Four-value loads leave lanes 4..7 zero, so the right shift brings a zero into lane 3.
        const __m256i centre = load<4>(r.d);
        const __m256i right = width > 4 ? load<4>(r.d + 1) : _mm256_srli_si256(centre, 2);
        store<4>(r.w, weights(cross_mean(centre, _mm256_slli_si256(centre, 2), right, load<4>(r.up),
                                         load<4>(r.down)),
                              factor));
    }
    // Groups before inner_end have their right neighbours inside the picture.
    const int inner_end = rest ? whole : whole - 4;
    if (inner_end > 4)
        weight_run(r, 4, inner_end, factor);
    if (!rest && whole > 4) {
        const int x = whole - 4;
        const __m256i centre = load<4>(r.d + x);
        store<4>(r.w + x, weights(cross_mean(centre, load<4>(r.d + x - 1), _mm256_srli_si256(centre, 2),
                                             load<4>(r.up + x), load<4>(r.down + x)),
                                  factor));
    }
    if (rest) {
        int16_t centre[4] = {}, left[4] = {}, right[4] = {}, above[4] = {}, below[4] = {};
        for (int j = 0; j < rest; ++j) {
            const int x = whole + j;
            centre[j] = r.d[x];
            left[j] = x > 0 ? r.d[x - 1] : (int16_t)0;
            right[j] = x + 1 < width ? r.d[x + 1] : (int16_t)0;
            above[j] = r.up[x];
            below[j] = r.down[x];
        }
        int16_t out[4];
        store<4>(out, weights(cross_mean(load<4>(centre), load<4>(left), load<4>(right), load<4>(above),
                                         load<4>(below)),
                              factor));
        for (int j = 0; j < rest; ++j)
            r.w[whole + j] = out[j];
    }
}

}  // namespace

void motion_detect_avx2(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows, int stride,
                        int width, int threshold) {
    // f' = 4096 / q^2 from the reciprocal estimate of q^2, the MMX variant's instruction.
    __m128 q = _mm_cvtsi32_ss(_mm_setzero_ps(), 8 * threshold);
    q = _mm_mul_ss(q, q);
    const __m128 r = _mm_rcp_ss(q);
    const __m256 factor = _mm256_mul_ps(_mm256_broadcastss_ps(r), _mm256_set1_ps(4096.0f));

    int16_t *const diff = map + (intptr_t)(rows + 1) * stride;
    const int groups_end = (width + 3) & ~3;
    const bool roomy = stride > width && stride >= groups_end;

    // The zero rows first: no difference row writes anything but zeros into them.
    int16_t *const zero_above = map + (intptr_t)rows * stride;
    int16_t *const zero_below = diff + (intptr_t)rows * stride;
    const int cleared = roomy ? groups_end : width;
    for (int x = 0; x < cleared; ++x) {
        zero_above[x] = 0;
        zero_below[x] = 0;
    }

    auto weight_row = [&](int i) {
        const int16_t *d = diff + (intptr_t)i * stride;
        // Weight row i runs after difference row i + 1, before row i + 2; the last ones
        // fetch their own rows again, which are in the cache.
        const intptr_t ahead = (intptr_t)(i + 2 < rows ? i + 2 : i) * stride;
        const Rows rs = {d, d - stride, d + stride, map + (intptr_t)i * stride, current + ahead, other + ahead};
        if (roomy)
            weight_run(rs, 0, groups_end, factor);
        else
            weight_row_narrow(rs, width, factor);
    };
    // With stride == G the zeros at columns -1 and G of a row fall on masked columns of the
    // row in front and on column 0 of the row after, which that row then overwrites: the
    // weights of row i - 1 read what the MMX variant's second pass would read.
    for (int i = 0; i < rows; ++i) {
        const PIXEL_YC *c = current + (intptr_t)i * stride;
        const PIXEL_YC *o = other + (intptr_t)i * stride;
        int16_t *d = diff + (intptr_t)i * stride;
        if (roomy)
            difference_row_roomy(c, o, d, width);
        else
            difference_row_narrow(c, o, d, width);
        if (i > 0)
            weight_row(i - 1);
    }
    if (rows > 0)
        weight_row(rows - 1);
    // No MMX register is used here; emptying anyway keeps the slot's promise to callers
    // whatever state they come with, like the MMX variant.
    _mm_empty();
    // The row helpers take the factor in a 256-bit register and so return with the upper
    // halves in use, and the compiler adds no VZEROUPPER after the last call. Left dirty,
    // they would slow every SSE instruction that runs after this kernel.
    _mm256_zeroupper();
}
