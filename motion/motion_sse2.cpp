// SSE2 motion detection: the MMX variant's arithmetic eight pixels at a time in 128-bit
// registers. The saturating differences, the rank, the rounding average, the factor from the
// reciprocal estimate, the single-precision curve, its conversion and the pack are the same
// instructions on wider registers, and the same entries are written, so the map is the MMX
// variant's value for value. Rows are finished in turn: the differences of row i + 1 are
// computed just before the weights of row i, while the three difference rows that a weight
// row reads are still in the cache, instead of a second pass over the whole plane.
#include <emmintrin.h>

#include "motion_kernel.h"

namespace {

// Steps of N = 8 or 4 values; pointers are only 2-byte aligned in general. A 4-value load
// leaves the upper lanes zero.
template <int N> inline __m128i load(const int16_t *p) {
    return N == 8 ? _mm_loadu_si128((const __m128i *)p) : _mm_loadl_epi64((const __m128i *)p);
}
template <int N> inline void store(int16_t *p, __m128i v) {
    if (N == 8)
        _mm_storeu_si128((__m128i *)p, v);
    else
        _mm_storel_epi64((__m128i *)p, v);
}

inline const int16_t *values(const PIXEL_YC *p) { return reinterpret_cast<const int16_t *>(p); }

// Lanes kept of a row's last group, by width mod 4; the others become zero differences.
alignas(8) const int16_t TAIL_MASKS[4][4] = {
    {-1, -1, -1, -1}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}};

// |c - o| per value, in 0..32767: the subtraction and the negation both saturate.
inline __m128i absolute_difference(__m128i c, __m128i o) {
    const __m128i d = _mm_subs_epi16(c, o);
    return _mm_max_epi16(d, _mm_subs_epi16(_mm_setzero_si128(), d));
}

// The largest of the three values of each of eight pixels, from their 24 values v0..v23 in
// x, y, z (pixel p holds v3p..v3p+2). Interleaving brings pixels p and p + 4 together in
// each 32-bit unit; three vectors of such units in the order (0,4) (1,5) (2,6) (3,7) then
// hold the three components of every pixel, and only their maximum matters.
inline __m128i pixel_maxima(__m128i x, __m128i y, __m128i z) {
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

// D of the N pixels at c/o. A group of four reads its 12 values only; lanes 4..7 then carry
// no meaning.
template <int N> inline __m128i group_difference(const PIXEL_YC *current, const PIXEL_YC *other) {
    const int16_t *c = values(current), *o = values(other);
    const __m128i x = absolute_difference(load<8>(c), load<8>(o));
    const __m128i y = absolute_difference(load<N>(c + 8), load<N>(o + 8));
    const __m128i z = N == 8 ? absolute_difference(load<8>(c + 16), load<8>(o + 16)) : _mm_setzero_si128();
    return pixel_maxima(x, y, z);
}

// Mean of the two largest values of each lane's cross, rounded up, with the MMX variant's
// running pair: second := max(second, min(largest, v)) before largest := max(largest, v).
inline __m128i cross_mean(__m128i centre, __m128i left, __m128i right, __m128i above, __m128i below) {
    __m128i largest = _mm_max_epi16(above, below);
    __m128i second = _mm_min_epi16(above, below);
    second = _mm_max_epi16(second, _mm_min_epi16(largest, left));
    largest = _mm_max_epi16(largest, left);
    second = _mm_max_epi16(second, _mm_min_epi16(largest, right));
    largest = _mm_max_epi16(largest, right);
    second = _mm_max_epi16(second, _mm_min_epi16(largest, centre));
    largest = _mm_max_epi16(largest, centre);
    return _mm_avg_epu16(largest, second);  // differences are 0..32767
}

// min(4096, m*m*f') in single precision, converted in the current rounding mode and packed
// with saturation; m is 0..32767, so widening with zeros keeps it.
inline __m128i weights(__m128i m, __m128 factor) {
    const __m128 cap = _mm_set1_ps(4096.0f);
    __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(m, _mm_setzero_si128()));
    __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(m, _mm_setzero_si128()));
    lo = _mm_min_ps(_mm_mul_ps(_mm_mul_ps(lo, lo), factor), cap);
    hi = _mm_min_ps(_mm_mul_ps(_mm_mul_ps(hi, hi), factor), cap);
    return _mm_packs_epi32(_mm_cvtps_epi32(lo), _mm_cvtps_epi32(hi));
}

struct Rows {
    const int16_t *d, *up, *down;                   // difference rows i, i - 1, i + 1
    int16_t *w;                                     // weight row i
    const PIXEL_YC *ahead_current, *ahead_other;  // image rows of the next difference row
};

template <int N> inline __m128i weight_step(Rows r, int x, __m128 factor) {
    return weights(cross_mean(load<N>(r.d + x), load<N>(r.d + x - 1), load<N>(r.d + x + 1), load<N>(r.up + x),
                              load<N>(r.down + x)),
                   factor);
}

// D columns 0..n-1 of one row, n a multiple of four; reads image columns 0..n-1.
void difference_run(const PIXEL_YC *c, const PIXEL_YC *o, int16_t *d, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8)
        store<8>(d + x, group_difference<8>(c + x, o + x));
    if (x < n)
        store<4>(d + x, group_difference<4>(c + x, o + x));
}

// Weights of columns x..to-1 (to - x a multiple of four), every neighbour loaded: reads
// difference columns x-1..to of row i and x..to-1 of the rows above and below. The weight
// pass reads only rows in the cache, so meanwhile it fetches the images' next rows, the
// same columns (48 bytes per step): otherwise the memory would idle here and the next
// difference row would wait for every line.
void weight_run(Rows r, int x, int to, __m128 factor) {
    for (; x + 8 <= to; x += 8) {
        _mm_prefetch((const char *)(r.ahead_current + x), _MM_HINT_T0);
        _mm_prefetch((const char *)(r.ahead_other + x), _MM_HINT_T0);
        store<8>(r.w + x, weight_step<8>(r, x, factor));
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
    const __m128i tail = _mm_loadl_epi64((const __m128i *)TAIL_MASKS[width & 3]);
    store<4>(d + last, _mm_and_si128(group_difference<4>(c + last, o + last), tail));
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
        alignas(16) int16_t out[8];
        store<8>(out, group_difference<4>(cs, os));
        for (int j = 0; j < rest; ++j)
            d[whole + j] = out[j];
    }
}

// Weights of columns 0..width-1 without reading outside them: the left neighbour of column
// 0 and the right neighbour of column width - 1 are zeros shifted in, the other groups load
// their neighbours, and the last width mod 4 pixels use gathered copies.
void weight_row_narrow(Rows r, int width, __m128 factor) {
    const int whole = width & ~3, rest = width & 3;
    if (whole > 0) {
        // Four-value loads leave lanes 4..7 zero, so the right shift brings a zero into lane 3.
        const __m128i centre = load<4>(r.d);
        const __m128i right = width > 4 ? load<4>(r.d + 1) : _mm_srli_si128(centre, 2);
        store<4>(r.w, weights(cross_mean(centre, _mm_slli_si128(centre, 2), right, load<4>(r.up), load<4>(r.down)),
                              factor));
    }
    // Groups before inner_end have their right neighbours inside the picture.
    const int inner_end = rest ? whole : whole - 4;
    if (inner_end > 4)
        weight_run(r, 4, inner_end, factor);
    if (!rest && whole > 4) {
        const int x = whole - 4;
        const __m128i centre = load<4>(r.d + x);
        store<4>(r.w + x, weights(cross_mean(centre, load<4>(r.d + x - 1), _mm_srli_si128(centre, 2),
                                             load<4>(r.up + x), load<4>(r.down + x)),
                                  factor));
    }
    if (rest) {
        alignas(16) int16_t centre[8] = {}, left[8] = {}, right[8] = {}, above[8] = {}, below[8] = {};
        for (int j = 0; j < rest; ++j) {
            const int x = whole + j;
            centre[j] = r.d[x];
            left[j] = x > 0 ? r.d[x - 1] : (int16_t)0;
            right[j] = x + 1 < width ? r.d[x + 1] : (int16_t)0;
            above[j] = r.up[x];
            below[j] = r.down[x];
        }
        alignas(16) int16_t out[8];
        store<8>(out, weights(cross_mean(load<8>(centre), load<8>(left), load<8>(right), load<8>(above),
                                         load<8>(below)),
                              factor));
        for (int j = 0; j < rest; ++j)
            r.w[whole + j] = out[j];
    }
}

}  // namespace

void motion_detect_sse2(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows, int stride,
                        int width, int threshold) {
    // f' = 4096 / q^2 from the reciprocal estimate of q^2, as in the MMX variant.
    __m128 q = _mm_cvtsi32_ss(_mm_setzero_ps(), 8 * threshold);
    q = _mm_mul_ss(q, q);
    const __m128 r = _mm_rcp_ss(q);
    const __m128 factor = _mm_mul_ps(_mm_shuffle_ps(r, r, 0), _mm_set1_ps(4096.0f));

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
        const Rows r = {d, d - stride, d + stride, map + (intptr_t)i * stride, current + ahead, other + ahead};
        if (roomy)
            weight_run(r, 0, groups_end, factor);
        else
            weight_row_narrow(r, width, factor);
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
}
