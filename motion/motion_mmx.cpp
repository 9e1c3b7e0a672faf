// MMX-level motion detection: the scalar kernel's three stages four pixels at a time, with
// the 64-bit MMX registers, the SSE integer instructions on them, and an SSE single-precision
// weight curve. Differs from the scalar kernel in three documented ways: the factor comes
// from the reciprocal estimate, the curve rounds to nearest even in single precision (at
// most 2 off, 1 below 2700), and component differences saturate instead of wrapping.
// Built with SSE and, by GCC, without SSE2 (CMakeLists.txt), so that 64-bit builds run the
// MMX-register code of the 32-bit plug-in too.
#include <xmmintrin.h>

#include "motion_rows.h"

namespace {

// MMX loads and stores tolerate any alignment; the map pointer and pixel rows are only
// 2-byte aligned in general.
typedef int Unaligned64 __attribute__((vector_size(8), may_alias, aligned(1)));

inline __m64 load4(const int16_t *p) { return (__m64) * (const Unaligned64 *)p; }
inline void store4(int16_t *p, __m64 v) { *(Unaligned64 *)p = (Unaligned64)v; }

// The rank and the saturating differences of motion_rows.h, on MMX registers with SSE's
// integer instructions.
struct Mmx {
    typedef __m64 Reg;
    static Reg zero() { return _mm_setzero_si64(); }
    static Reg subs(Reg a, Reg b) { return _mm_subs_pi16(a, b); }
    static Reg max(Reg a, Reg b) { return _mm_max_pi16(a, b); }
    static Reg min(Reg a, Reg b) { return _mm_min_pi16(a, b); }
    static Reg avg(Reg a, Reg b) { return _mm_avg_pu16(a, b); }
};

// D of the four pixels at c/o: the largest of the three component differences per pixel.
inline __m64 group_difference(const PIXEL_YC *current, const PIXEL_YC *other) {
    const int16_t *c = values(current), *o = values(other);
    // a = y0 cb0 cr0 y1, b = cb1 cr1 y2 cb2, e = cr2 y3 cb3 cr3 (lane 0 first).
    const __m64 a = absolute_difference<Mmx>(load4(c), load4(o));
    const __m64 b = absolute_difference<Mmx>(load4(c + 4), load4(o + 4));
    const __m64 e = absolute_difference<Mmx>(load4(c + 8), load4(o + 8));
    // Three vectors whose lane l holds the three components of pixel l, in some order;
    // only their maximum matters.
    const __m64 lo = _mm_unpacklo_pi16(a, b);                           // y0 cb1 cb0 cr1
    const __m64 hi = _mm_unpackhi_pi16(b, e);                           // y2 cb3 cb2 cr3
    const __m64 first = _mm_unpacklo_pi32(lo, hi);                      // y0 cb1 y2 cb3
    const __m64 second = _mm_unpackhi_pi32(lo, hi);                     // cb0 cr1 cb2 cr3
    const __m64 third = _mm_unpackhi_pi32(a, _mm_slli_si64(e, 32));     // cr0 y1 cr2 y3
    return _mm_max_pi16(_mm_max_pi16(first, second), third);
}

// min(4096, m*m*f') in single precision, converted in the current rounding mode (nearest
// even unless the process changed it) and packed with saturation.
inline __m64 weights(__m64 m, __m128 factor) {
    const __m64 zero = _mm_setzero_si64();
    // m is 0..32767: widen with zeros, two lanes per conversion.
    __m128 v = _mm_cvtpi32_ps(_mm_setzero_ps(), _mm_unpackhi_pi16(m, zero));
    v = _mm_movelh_ps(v, v);
    v = _mm_cvtpi32_ps(v, _mm_unpacklo_pi16(m, zero));
    v = _mm_min_ps(_mm_mul_ps(_mm_mul_ps(v, v), factor), _mm_set1_ps(4096.0f));
    return _mm_packs_pi32(_mm_cvtps_pi32(v), _mm_cvtps_pi32(_mm_movehl_ps(v, v)));
}

struct Planes {
    int16_t *map;   // weight plane, zero row at row `rows`
    int16_t *diff;  // difference plane, zero row at row `rows`
    int rows, stride, width;
};

// Every row has room for whole groups and a spare column (stride >= G and stride > width):
// zeros at columns -1 and G of each difference row stand for the neighbours outside the
// picture, the last group is masked, and no pass needs a test at the row ends. Column -1
// of difference row 0 is the last entry of the weight plane's zero row; with stride == G,
// column G is column 0 of the next row, which that row overwrites, and column -1 of a row
// is a masked column of the row in front. Images are read up to column G - 1 < stride.
void detect_roomy(const PIXEL_YC *other, const PIXEL_YC *current, const Planes &p, __m128 factor) {
    const int last = ((p.width + 3) & ~3) - 4;
    const __m64 tail = load4(TAIL_MASKS[p.width & 3]);
    for (int i = 0; i < p.rows; ++i) {
        const PIXEL_YC *c = current + (intptr_t)i * p.stride;
        const PIXEL_YC *o = other + (intptr_t)i * p.stride;
        int16_t *d = p.diff + (intptr_t)i * p.stride;
        d[-1] = 0;
        for (int x = 0; x < last; x += 4)
            store4(d + x, group_difference(c + x, o + x));
        store4(d + last, _mm_and_si64(group_difference(c + last, o + last), tail));
        d[last + 4] = 0;
    }

    const __m64 zero = _mm_setzero_si64();
    int16_t *zero_above = p.map + (intptr_t)p.rows * p.stride;
    int16_t *zero_below = p.diff + (intptr_t)p.rows * p.stride;
    for (int x = 0; x <= last; x += 4) {
        store4(zero_above + x, zero);
        store4(zero_below + x, zero);
    }

    for (int i = 0; i < p.rows; ++i) {
        const int16_t *d = p.diff + (intptr_t)i * p.stride;
        const int16_t *up = d - p.stride, *down = d + p.stride;
        int16_t *w = p.map + (intptr_t)i * p.stride;
        for (int x = 0; x <= last; x += 4)
            store4(w + x, weights(cross_mean<Mmx>(load4(d + x), load4(d + x - 1), load4(d + x + 1),
                                             load4(up + x), load4(down + x)),
                                  factor));
    }
}

// Rows without that room (stride == width, or stride < G): whole groups inside the picture
// take the group path; the left neighbour of column 0 and the right neighbour of column
// width - 1 come from shifting the group in register, and the last width mod 4 pixels of a
// row go through the same vector arithmetic on values gathered one by one. Exactly columns
// 0..width-1 of each row and of both zero rows are written, and nothing past a row's
// `width` pixels is read, as in the scalar kernel.
void detect_narrow(const PIXEL_YC *other, const PIXEL_YC *current, const Planes &p, __m128 factor) {
    const int whole = p.width & ~3, rest = p.width & 3;
    for (int i = 0; i < p.rows; ++i) {
        const PIXEL_YC *c = current + (intptr_t)i * p.stride;
        const PIXEL_YC *o = other + (intptr_t)i * p.stride;
        int16_t *d = p.diff + (intptr_t)i * p.stride;
        for (int x = 0; x < whole; x += 4)
            store4(d + x, group_difference(c + x, o + x));
        if (rest) {
            PIXEL_YC cs[4] = {}, os[4] = {};
            for (int j = 0; j < rest; ++j) {
                cs[j] = c[whole + j];
                os[j] = o[whole + j];
            }
            alignas(8) int16_t out[4];
            store4(out, group_difference(cs, os));
            for (int j = 0; j < rest; ++j)
                d[whole + j] = out[j];
        }
    }

    int16_t *zero_above = p.map + (intptr_t)p.rows * p.stride;
    int16_t *zero_below = p.diff + (intptr_t)p.rows * p.stride;
    for (int x = 0; x < p.width; ++x) {
        zero_above[x] = 0;
        zero_below[x] = 0;
    }

    for (int i = 0; i < p.rows; ++i) {
        const int16_t *d = p.diff + (intptr_t)i * p.stride;
        const int16_t *up = d - p.stride, *down = d + p.stride;
        int16_t *w = p.map + (intptr_t)i * p.stride;
        auto group = [&](int x, __m64 centre, __m64 left, __m64 right) {
            store4(w + x, weights(cross_mean<Mmx>(centre, left, right, load4(up + x), load4(down + x)), factor));
        };
        // Groups before `inner_end` have their right neighbours inside the picture.
        const int inner_end = rest ? whole : whole - 4;
        if (whole > 0) {
            const __m64 centre = load4(d);
            group(0, centre, _mm_slli_si64(centre, 16), inner_end > 0 ? load4(d + 1) : _mm_srli_si64(centre, 16));
        }
        for (int x = 4; x < inner_end; x += 4)
            group(x, load4(d + x), load4(d + x - 1), load4(d + x + 1));
        if (!rest && whole > 4) {
            const __m64 centre = load4(d + inner_end);
            group(inner_end, centre, load4(d + inner_end - 1), _mm_srli_si64(centre, 16));
        }
        if (rest) {
            alignas(8) int16_t centre[4] = {}, left[4] = {}, right[4] = {}, above[4] = {}, below[4] = {};
            for (int j = 0; j < rest; ++j) {
                const int x = whole + j;
                centre[j] = d[x];
                left[j] = x > 0 ? d[x - 1] : (int16_t)0;
                right[j] = x + 1 < p.width ? d[x + 1] : (int16_t)0;
                above[j] = up[x];
                below[j] = down[x];
            }
            alignas(8) int16_t out[4];
            store4(out, weights(cross_mean<Mmx>(load4(centre), load4(left), load4(right), load4(above), load4(below)),
                                factor));
            for (int j = 0; j < rest; ++j)
                w[whole + j] = out[j];
        }
    }
}

}  // namespace

void motion_detect_mmx(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows,
                       int stride, int width, int threshold) {
    // f' = 4096 / q^2 from the reciprocal estimate of q^2 (exact in single: at most 2^22).
    __m128 q = _mm_cvtsi32_ss(_mm_setzero_ps(), 8 * threshold);
    q = _mm_mul_ss(q, q);
    const __m128 r = _mm_rcp_ss(q);
    const __m128 factor = _mm_mul_ps(_mm_shuffle_ps(r, r, 0), _mm_set1_ps(4096.0f));

    const Planes planes = {map, map + (intptr_t)(rows + 1) * stride, rows, stride, width};
    const int groups_end = (width + 3) & ~3;
    if (stride > width && stride >= groups_end)
        detect_roomy(other, current, planes, factor);
    else
        detect_narrow(other, current, planes, factor);
    _mm_empty();
}
