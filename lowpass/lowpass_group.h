// The group arithmetic of the SIMD low-pass kernels, written once for every register width.
//
// A register `R::Reg` holds R::LANES int16 values, a whole number of groups of four. Every
// operation below works lane by lane, or on neighbouring lanes within one group, so a wide
// register computes exactly what the same groups give on 64-bit registers:
// - pair sums Pj = Uj + Dj saturate to 16 bits (the scalar kernels keep the full sum);
// - S = a0*X + sum aj*Pj + 16384 is exact in 32-bit lanes, formed by multiply-adds of
//   interleaved value pairs, then shifted right by 15 and packed to 16 bits with signed
//   saturation (the scalar kernels wrap);
// - 3 taps stay in 16 bits: A = sat(sat(U1 + D1) + 2), R = sat((X << 1) + A), result R >> 2;
//   the doubling X << 1 wraps.
// Interleaving the low and the high halves and packing them again keeps the value order on
// every width: on 256- and 512-bit registers both steps work within each 128-bit part.
//
// R provides: Reg, LANES, load, store (both unaligned), prefetch (a cache hint or nothing),
// adds16, madd, madd_add (acc + madd(a, b), wrapping: one instruction where the
// processor has it), unpacklo16, unpackhi16, packs32, slli16_1, srai16_2, srai32_15,
// set1_16, set1_32, zero.
//
// Each instruction-set file includes its own copy: everything here lies in an unnamed
// namespace, so that no copy built with wider flags can stand in for another at link time.
#pragma once

#include <cstdint>

#include <mmintrin.h>

#include "lowpass.h"
#include "lowpass_band.h"
#include "lowpass_value.h"

namespace {

// Multiply-add operands: 0 is X, 1..7 the pair sums P1..P7, and a constant.
enum : int {
    OP_X = 0,
    OP_ONE = 8,  // 1 in every lane, weighed by 16384: brings in the rounding term
};

struct MaddPair {
    int first, second;
};
struct Pairing {
    int count;
    MaddPair pairs[4];
};

// Which values share a multiply-add, per length from 5 taps on. Every arrangement gives the
// same exact S; this one keeps the rounding term inside a multiply-add where a pair is free.
constexpr Pairing PAIRINGS[6] = {
    {2, {{1, 2}, {OP_X, OP_ONE}}},                  // 5 taps
    {2, {{2, 3}, {1, OP_X}}},                       // 7 taps
    {3, {{3, 4}, {1, 2}, {OP_ONE, OP_X}}},          // 9 taps
    {3, {{4, 5}, {2, 3}, {1, OP_X}}},               // 11 taps
    {4, {{5, 6}, {3, 4}, {1, 2}, {OP_ONE, OP_X}}},  // 13 taps
    {4, {{6, 7}, {4, 5}, {2, 3}, {OP_X, 1}}},       // 15 taps
};

constexpr bool takes_rounding_lane(const Pairing &pairing) {
    for (int n = 0; n < pairing.count; ++n)
        if (pairing.pairs[n].first == OP_ONE || pairing.pairs[n].second == OP_ONE)
            return false;
    return true;
}

inline int operand_coefficient(int half, int op) {
    if (op == OP_ONE)
        return 16384;
    return lowpass_coefficients[half - 1][op];
}

// Vectors built once per call, before the first row.
template <typename R>
struct GroupConstants {
    typename R::Reg coef[4];  // per multiply-add: (first, second) coefficients in every lane pair
    typename R::Reg round;    // 16384 in every 32-bit lane
    typename R::Reg small;    // 3 taps: 2 in every lane; 5, 9 and 13 taps: 1 in every lane
};

template <int Half, typename R>
GroupConstants<R> group_constants() {
    GroupConstants<R> k;
    k.round = R::set1_32(16384);
    k.small = R::set1_16(Half == 1 ? 2 : 1);
    for (int n = 0; n < 4; ++n)
        k.coef[n] = R::zero();
    if constexpr (Half >= 2) {
        constexpr Pairing pairing = PAIRINGS[Half - 2];
        for (int n = 0; n < pairing.count; ++n) {
            const uint32_t first = (uint16_t)operand_coefficient(Half, pairing.pairs[n].first);
            const uint32_t second = (uint16_t)operand_coefficient(Half, pairing.pairs[n].second);
            k.coef[n] = R::set1_32((int)(first | second << 16));
        }
    }
    return k;
}

// The steps of a group must melt into the loop over a row: a call per group would cost more
// than the group itself.
#define LOWPASS_INLINE inline __attribute__((always_inline))

// Where a group's taps come from: at<O>() is the row at distance O (-Half..Half) from the
// centre row, at the group's position. RowTaps loads it just before its use, so that few
// registers stay live; LoadedTaps takes it from rows already in registers, v[C + O], for the
// pass over two neighbouring rows, which share all but two of their rows (filter_band_pair).
template <typename R>
struct RowTaps {
    const int16_t *centre;
    const int16_t *const *up;
    const int16_t *const *down;
    int p;
    template <int O>
    LOWPASS_INLINE typename R::Reg at() const {
        if constexpr (O == 0)
            return R::load(centre + p);
        else if constexpr (O < 0)
            return R::load(up[-O - 1] + p);
        else
            return R::load(down[O - 1] + p);
    }
};

template <typename R, int C>
struct LoadedTaps {
    const typename R::Reg *v;
    template <int O>
    LOWPASS_INLINE typename R::Reg at() const {
        return v[C + O];
    }
};

// One multiply-add operand: X, a pair sum, or a constant.
template <int Op, typename R, typename Taps>
LOWPASS_INLINE typename R::Reg operand(const Taps &taps, const GroupConstants<R> &k) {
    if constexpr (Op == OP_ONE)
        return k.small;
    else if constexpr (Op == OP_X)
        return taps.template at<0>();
    else
        return R::adds16(taps.template at<-Op>(), taps.template at<Op>());
}

// Adds multiply-adds N.. of the pairing into the 32-bit sums of the low (lo) and high (hi)
// lane pairs of each group (the first one starts the sums when they hold no rounding term).
// Unpacking a with b interleaves them as (a0, b0, a1, b1), matching the (first, second)
// weights.
template <int Half, int N, typename R, typename Taps>
LOWPASS_INLINE void madd_from(const Taps &taps, const GroupConstants<R> &k, typename R::Reg &lo,
                              typename R::Reg &hi) {
    constexpr Pairing pairing = PAIRINGS[Half - 2];
    if constexpr (N < pairing.count) {
        const typename R::Reg a = operand<pairing.pairs[N].first, R>(taps, k);
        const typename R::Reg b = operand<pairing.pairs[N].second, R>(taps, k);
        if constexpr (N == 0 && !takes_rounding_lane(pairing)) {
            lo = R::madd(R::unpacklo16(a, b), k.coef[N]);
            hi = R::madd(R::unpackhi16(a, b), k.coef[N]);
        } else {
            lo = R::madd_add(lo, R::unpacklo16(a, b), k.coef[N]);
            hi = R::madd_add(hi, R::unpackhi16(a, b), k.coef[N]);
        }
        madd_from<Half, N + 1, R>(taps, k, lo, hi);
    }
}

// The R::LANES results of the groups whose taps `taps` gives.
template <int Half, typename R, typename Taps>
LOWPASS_INLINE typename R::Reg filter_taps(const Taps &taps, const GroupConstants<R> &k) {
    using Reg = typename R::Reg;
    if constexpr (Half == 1) {
        const Reg a = R::adds16(R::adds16(taps.template at<-1>(), taps.template at<1>()), k.small);
        const Reg b = R::slli16_1(taps.template at<0>());  // wraps outside -16384..16383
        return R::srai16_2(R::adds16(b, a));
    } else {
        Reg lo = k.round, hi = k.round;  // replaced by the first products where 1 * 16384 rounds
        madd_from<Half, 0, R>(taps, k, lo, hi);
        return R::packs32(R::srai32_15(lo), R::srai32_15(hi));
    }
}

// The R::LANES results of the groups that start at value p.
template <int Half, typename R>
LOWPASS_INLINE typename R::Reg filter_group(const int16_t *centre, const int16_t *const *up,
                                            const int16_t *const *down, int p, const GroupConstants<R> &k) {
    return filter_taps<Half, R>(RowTaps<R>{centre, up, down, p}, k);
}

// A row's values from p on, once no wide register fits: groups of four, then the last
// 3*width mod 4 values by the scalar rule.
template <int Half, typename Narrow>
LOWPASS_INLINE void finish_row(int16_t *out, const int16_t *centre, const int16_t *const *up,
                               const int16_t *const *down, int p, int values, const GroupConstants<Narrow> &narrow) {
    static_assert(Narrow::LANES == 4, "leftover groups go four values at a time");
    for (; p + 4 <= values; p += 4)
        Narrow::store(out + p, filter_group<Half, Narrow>(centre, up, down, p, narrow));
    for (; p < values; ++p)
        out[p] = lowpass_value<Half>(centre, up, down, p);
}

// The 3*width values of one band row, in groups of four cut from position 0: wide registers
// take as many whole groups as they hold, Narrow ones (four values) the groups left over,
// and the last 3*width mod 4 values follow the scalar rule, so no load or store reaches
// past the row's last value. `ahead` (see lowpass_rows) is fetched into the cache meanwhile:
// a row that enters the window from memory would otherwise stall every tap.
// Kept out of line: inside the row loop the compiler runs short of registers and spills.
template <int Half, typename Wide, typename Narrow>
__attribute__((noinline)) void filter_band_row(int16_t *out, const int16_t *centre, const int16_t *const *up,
                                               const int16_t *const *down, const int16_t *ahead, int values,
                                               const GroupConstants<Wide> &wide,
                                               const GroupConstants<Narrow> &narrow) {
    // Local copies: a store through `out` might otherwise alias the pointer table and the
    // constants, and the compiler would load them again for every group.
    const int16_t *u[Half], *d[Half];
    for (int j = 0; j < Half; ++j) {
        u[j] = up[j];
        d[j] = down[j];
    }
    const GroupConstants<Wide> k = wide;
    int p = 0;
    for (; p + Wide::LANES <= values; p += Wide::LANES) {
        Wide::prefetch(ahead + p);
        Wide::store(out + p, filter_group<Half, Wide>(centre, u, d, p, k));
    }
    finish_row<Half, Narrow>(out, centre, u, d, p, values, narrow);
}

// Band rows i and i + 1 whose windows lie inside the band, from window[0..2*Half+1] = rows
// i - Half .. i + 1 + Half: wide groups load each row once for both results; the groups
// left over and the tails go row by row as in filter_band_row. `ahead` holds the two rows
// the next pair reads first. Worth it only where the registers hold the whole window.
template <int Half, typename Wide, typename Narrow>
__attribute__((noinline)) void filter_band_pair(int16_t *out0, int16_t *out1, const int16_t *const *window,
                                                const int16_t *const *ahead, int values,
                                                const GroupConstants<Wide> &wide,
                                                const GroupConstants<Narrow> &narrow) {
    constexpr int ROWS = 2 * Half + 2;
    const int16_t *w[ROWS];
    for (int r = 0; r < ROWS; ++r)
        w[r] = window[r];
    const int16_t *ahead0 = ahead[0], *ahead1 = ahead[1];
    const GroupConstants<Wide> k = wide;
    int p = 0;
    for (; p + Wide::LANES <= values; p += Wide::LANES) {
        Wide::prefetch(ahead0 + p);
        Wide::prefetch(ahead1 + p);
        typename Wide::Reg v[ROWS];
#pragma GCC unroll 16
        for (int r = 0; r < ROWS; ++r)
            v[r] = Wide::load(w[r] + p);
        Wide::store(out0 + p, filter_taps<Half, Wide>(LoadedTaps<Wide, Half>{v}, k));
        Wide::store(out1 + p, filter_taps<Half, Wide>(LoadedTaps<Wide, Half + 1>{v}, k));
    }
    if (p == values)
        return;
    for (int row = 0; row < 2; ++row) {
        const int16_t *centre = w[Half + row];
        int16_t *out = row == 0 ? out0 : out1;
        const int16_t *u[Half], *d[Half];
        for (int j = 1; j <= Half; ++j) {
            u[j - 1] = w[Half + row - j];
            d[j - 1] = w[Half + row + j];
        }
        finish_row<Half, Narrow>(out, centre, u, d, p, values, narrow);
    }
}

// A whole kernel on one register width. The constants are built once per call.
template <int Half, typename Wide, typename Narrow>
int lowpass_groups(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride,
                   int width) {
    const GroupConstants<Wide> wide = group_constants<Half, Wide>();
    const GroupConstants<Narrow> narrow = group_constants<Half, Narrow>();
    lowpass_rows<Half>(dst, src, rows, top, bottom, stride, width,
                       [&](int16_t *out, const int16_t *centre, const int16_t *const *up,
                           const int16_t *const *down, const int16_t *ahead, int values) {
                           filter_band_row<Half, Wide, Narrow>(out, centre, up, down, ahead, values, wide, narrow);
                       });
    // Every path, rows <= 0 included, leaves the x87 registers usable; the wider variants
    // keep that promise of the slot too, though they touch no MMX register themselves.
    _mm_empty();
    return 0;
}

// The same kernel with neighbouring band rows taken in pairs (filter_band_pair), for
// register files that hold a whole window of 2*Half + 2 rows.
template <int Half, typename Wide, typename Narrow>
int lowpass_group_pairs(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride,
                        int width) {
    const GroupConstants<Wide> wide = group_constants<Half, Wide>();
    const GroupConstants<Narrow> narrow = group_constants<Half, Narrow>();
    lowpass_rows<Half>(
        dst, src, rows, top, bottom, stride, width,
        [&](int16_t *out, const int16_t *centre, const int16_t *const *up, const int16_t *const *down,
            const int16_t *ahead, int values) {
            filter_band_row<Half, Wide, Narrow>(out, centre, up, down, ahead, values, wide, narrow);
        },
        [&](int16_t *out0, int16_t *out1, const int16_t *const *window, const int16_t *const *ahead, int values) {
            filter_band_pair<Half, Wide, Narrow>(out0, out1, window, ahead, values, wide, narrow);
        });
    _mm_empty();
    return 0;
}

}  // namespace
