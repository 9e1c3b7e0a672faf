// The motion kernel on 128- and 256-bit registers, written once over register traits: the
// MMX variant's arithmetic (saturating differences, rank, rounding average, factor from the
// reciprocal estimate, single-precision curve, conversion and pack) on the same entries, so
// every register width gives the MMX variant's map value for value. Rows are finished in
// turn: the differences of row i + 1 are computed just before the weights of row i, while
// the three difference rows a weight row reads are still in the cache, instead of a second
// pass over the whole plane.
//
// A traits type V gives, for its register Reg of LANES (8 or 16) values and its Float:
//   load<N>, store<N>    N = LANES, 8 or 4 values at 2-byte alignment; shorter loads leave
//                        the lanes above them zero
//   zero, subs, max, min, avg, and_, words_up, words_down (whole register moved one value)
//   pixel_maxima(x, y, z)   per eight pixels, the largest component, from their 24 values
//   group16(c, o)           D of sixteen pixels (only where LANES is 16)
//   widen_lo, widen_hi, mul, min_ps, cap, narrow   the curve in single precision
//   factor(threshold), prefetch_ahead(p), leave()
// Each instruction-set file includes its own copy: everything here lies in an unnamed
// namespace, built with that file's flags only.
#pragma once

#include <cstdint>

#include "motion_kernel.h"

namespace {

// Lanes kept of a row's last group, by width mod 4; the others become zero differences.
alignas(8) const int16_t TAIL_MASKS[4][4] = {
    {-1, -1, -1, -1}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}};

inline const int16_t *values(const PIXEL_YC *p) { return reinterpret_cast<const int16_t *>(p); }

// |c - o| per value, in 0..32767: the subtraction and the negation both saturate.
template <class V> inline typename V::Reg absolute_difference(typename V::Reg c, typename V::Reg o) {
    const typename V::Reg d = V::subs(c, o);
    return V::max(d, V::subs(V::zero(), d));
}

// D of the N pixels at c/o. Eight or four pixels read only their own 24 or 12 values and use
// the low eight lanes; for four, lanes 4..7 carry no meaning.
template <class V, int N> inline typename V::Reg group_difference(const PIXEL_YC *current, const PIXEL_YC *other) {
    const int16_t *c = values(current), *o = values(other);
    if constexpr (N == 16) {
        return V::group16(c, o);
    } else {
        typedef typename V::Reg Reg;
        const Reg x = absolute_difference<V>(V::template load<8>(c), V::template load<8>(o));
        const Reg y = absolute_difference<V>(V::template load<N>(c + 8), V::template load<N>(o + 8));
        const Reg z = N == 8 ? absolute_difference<V>(V::template load<8>(c + 16), V::template load<8>(o + 16))
                             : V::zero();
        return V::pixel_maxima(x, y, z);
    }
}

// Mean of the two largest values of each lane's cross, rounded up, with the MMX variant's
// running pair: second := max(second, min(largest, v)) before largest := max(largest, v).
template <class V>
inline typename V::Reg cross_mean(typename V::Reg centre, typename V::Reg left, typename V::Reg right,
                                  typename V::Reg above, typename V::Reg below) {
    typename V::Reg largest = V::max(above, below);
    typename V::Reg second = V::min(above, below);
    second = V::max(second, V::min(largest, left));
    largest = V::max(largest, left);
    second = V::max(second, V::min(largest, right));
    largest = V::max(largest, right);
    second = V::max(second, V::min(largest, centre));
    largest = V::max(largest, centre);
    return V::avg(largest, second);  // differences are 0..32767
}

// min(4096, m*m*f') in single precision, converted in the current rounding mode and packed
// with saturation; m is 0..32767, so widening with zeros keeps it. Widening and packing
// both work within 128-bit lanes, so the pack restores the order the widening split.
template <class V> inline typename V::Reg weights(typename V::Reg m, typename V::Float factor) {
    typename V::Float lo = V::widen_lo(m), hi = V::widen_hi(m);
    lo = V::min_ps(V::mul(V::mul(lo, lo), factor), V::cap());
    hi = V::min_ps(V::mul(V::mul(hi, hi), factor), V::cap());
    return V::narrow(lo, hi);
}

struct Rows {
    const int16_t *d, *up, *down;                 // difference rows i, i - 1, i + 1
    int16_t *w;                                   // weight row i
    const PIXEL_YC *ahead_current, *ahead_other;  // image rows of the next difference row
};

template <class V, int N> inline typename V::Reg weight_step(Rows r, int x, typename V::Float factor) {
    return weights<V>(cross_mean<V>(V::template load<N>(r.d + x), V::template load<N>(r.d + x - 1),
                                    V::template load<N>(r.d + x + 1), V::template load<N>(r.up + x),
                                    V::template load<N>(r.down + x)),
                      factor);
}

// D columns 0..n-1 of one row, n a multiple of four; reads image columns 0..n-1.
template <class V> void difference_run(const PIXEL_YC *c, const PIXEL_YC *o, int16_t *d, int n) {
    constexpr int L = V::LANES;
    int x = 0;
    for (; x + L <= n; x += L)
        V::template store<L>(d + x, group_difference<V, L>(c + x, o + x));
    if constexpr (L == 16) {
        if (x + 8 <= n) {
            V::template store<8>(d + x, group_difference<V, 8>(c + x, o + x));
            x += 8;
        }
    }
    if (x < n)
        V::template store<4>(d + x, group_difference<V, 4>(c + x, o + x));
}

// Weights of columns x..to-1 (to - x a multiple of four), every neighbour loaded: reads
// difference columns x-1..to of row i and x..to-1 of the rows above and below. The weight
// pass reads only rows in the cache, so meanwhile it fetches the images' next rows, the
// same columns: otherwise the memory would idle here and the next difference row would wait
// for every line.
template <class V> void weight_run(Rows r, int x, int to, typename V::Float factor) {
    constexpr int L = V::LANES;
    for (; x + L <= to; x += L) {
        V::prefetch_ahead(r.ahead_current + x);
        V::prefetch_ahead(r.ahead_other + x);
        V::template store<L>(r.w + x, weight_step<V, L>(r, x, factor));
    }
    if constexpr (L == 16) {
        if (x + 8 <= to) {
            V::template store<8>(r.w + x, weight_step<V, 8>(r, x, factor));
            x += 8;
        }
    }
    if (x < to)
        V::template store<4>(r.w + x, weight_step<V, 4>(r, x, factor));
}

// Rows with room for whole groups and a spare column, as in the MMX variant: zeros at
// columns -1 and G, the last group masked, no tests at the row ends.
template <class V> void difference_row_roomy(const PIXEL_YC *c, const PIXEL_YC *o, int16_t *d, int width) {
    const int last = ((width + 3) & ~3) - 4;
    d[-1] = 0;
    difference_run<V>(c, o, d, last);
    const typename V::Reg tail = V::template load<4>(TAIL_MASKS[width & 3]);
    V::template store<4>(d + last, V::and_(group_difference<V, 4>(c + last, o + last), tail));
    d[last + 4] = 0;
}

// Rows without that room: exactly columns 0..width-1 are read and written, as in the MMX
// variant; the last width mod 4 pixels go through the group arithmetic on gathered copies.
template <class V> void difference_row_narrow(const PIXEL_YC *c, const PIXEL_YC *o, int16_t *d, int width) {
    const int whole = width & ~3, rest = width & 3;
    difference_run<V>(c, o, d, whole);
    if (rest) {
        PIXEL_YC cs[4] = {}, os[4] = {};
        for (int j = 0; j < rest; ++j) {
            cs[j] = c[whole + j];
            os[j] = o[whole + j];
        }
        int16_t out[4];
        V::template store<4>(out, group_difference<V, 4>(cs, os));
        for (int j = 0; j < rest; ++j)
            d[whole + j] = out[j];
    }
}

// Weights of columns 0..width-1 without reading outside them: the left neighbour of column
// 0 and the right neighbour of column width - 1 are zeros shifted in, the other groups load
// their neighbours, and the last width mod 4 pixels use gathered copies.
template <class V> void weight_row_narrow(Rows r, int width, typename V::Float factor) {
    typedef typename V::Reg Reg;
    const int whole = width & ~3, rest = width & 3;
    if (whole > 0) {
        // Four-value loads leave lanes 4..7 zero, so the right shift brings a zero into lane 3.
        const Reg centre = V::template load<4>(r.d);
        const Reg right = width > 4 ? V::template load<4>(r.d + 1) : V::words_down(centre);
        V::template store<4>(r.w, weights<V>(cross_mean<V>(centre, V::words_up(centre), right,
                                                           V::template load<4>(r.up), V::template load<4>(r.down)),
                                             factor));
    }
    // Groups before inner_end have their right neighbours inside the picture.
    const int inner_end = rest ? whole : whole - 4;
    if (inner_end > 4)
        weight_run<V>(r, 4, inner_end, factor);
    if (!rest && whole > 4) {
        const int x = whole - 4;
        const Reg centre = V::template load<4>(r.d + x);
        V::template store<4>(r.w + x, weights<V>(cross_mean<V>(centre, V::template load<4>(r.d + x - 1),
                                                               V::words_down(centre), V::template load<4>(r.up + x),
                                                               V::template load<4>(r.down + x)),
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
        V::template store<4>(out, weights<V>(cross_mean<V>(V::template load<4>(centre), V::template load<4>(left),
                                                           V::template load<4>(right), V::template load<4>(above),
                                                           V::template load<4>(below)),
                                             factor));
        for (int j = 0; j < rest; ++j)
            r.w[whole + j] = out[j];
    }
}

// The whole kernel (motion_kernel.h has the contract).
template <class V>
void motion_rows(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows, int stride, int width,
                 int threshold) {
    const typename V::Float factor = V::factor(threshold);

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
            weight_run<V>(rs, 0, groups_end, factor);
        else
            weight_row_narrow<V>(rs, width, factor);
    };
    // With stride == G the zeros at columns -1 and G of a row fall on masked columns of the
    // row in front and on column 0 of the row after, which that row then overwrites: the
    // weights of row i - 1 read what the MMX variant's second pass would read.
    for (int i = 0; i < rows; ++i) {
        const PIXEL_YC *c = current + (intptr_t)i * stride;
        const PIXEL_YC *o = other + (intptr_t)i * stride;
        int16_t *d = diff + (intptr_t)i * stride;
        if (roomy)
            difference_row_roomy<V>(c, o, d, width);
        else
            difference_row_narrow<V>(c, o, d, width);
        if (i > 0)
            weight_row(i - 1);
    }
    if (rows > 0)
        weight_row(rows - 1);
    V::leave();
}

}  // namespace
