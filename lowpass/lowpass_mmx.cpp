// MMX low-pass kernels: the scalar rule on four int16 values at a time.
//
// A band row is the flat run of 3*width values, cut from position 0 into groups of four
// (a group takes whatever components fall into it) and a tail of 0..3 values. Groups are
// loaded with unaligned 8-byte loads; the tail goes through the scalar rule, so no load or
// store ever reaches position 3*width.
//
// Group arithmetic, which matches the scalar kernels for inputs within -16383..16383
// (-8191..8191 for 3 taps) and saturates beyond them:
// - pair sums Pj = Uj + Dj saturate to 16 bits (the scalar kernels keep the full sum);
// - S = a0*X + sum aj*Pj + 16384 is exact in 32-bit lanes, formed by multiply-adds of
//   interleaved value pairs, then shifted right by 15 and packed to 16 bits with signed
//   saturation (the scalar kernels wrap);
// - 3 taps stay in 16 bits: A = sat(sat(U1 + D1) + 2), R = sat((X << 1) + A), result R >> 2;
//   the doubling X << 1 wraps.
#include <mmintrin.h>

#include "lowpass.h"
#include "lowpass_band.h"
#include "lowpass_value.h"

namespace {

inline __m64 load4(const int16_t *p) { return *(const __m64_u *)p; }
inline void store4(int16_t *p, __m64 v) { *(__m64_u *)p = v; }

// Multiply-add operands: 0 is X, 1..7 the pair sums P1..P7, and two constants.
enum : int {
    OP_X = 0,
    OP_ONE = 8,  // 1 in every lane, weighed by 16384: brings in the rounding term
    OP_ANY = 9,  // X again, weighed by 0: the partner of a lone coefficient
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
    {2, {{1, 2}, {OP_X, OP_ANY}}},                  // 5 taps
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
    if (op == OP_ANY)
        return 0;
    return lowpass_coefficients[half - 1][op];
}

// Vectors built once per call, before the first row.
struct GroupConstants {
    __m64 coef[4];  // per multiply-add: (first, second, first, second) coefficients
    __m64 round;    // 16384 in both 32-bit lanes
    __m64 small;    // 3 taps: 2 in every lane; 9 and 13 taps: 1 in every lane
};

template <int Half>
GroupConstants group_constants() {
    GroupConstants k;
    k.round = _mm_set_pi32(16384, 16384);
    k.small = _mm_set1_pi16(Half == 1 ? 2 : 1);
    for (int n = 0; n < 4; ++n)
        k.coef[n] = _mm_setzero_si64();
    if constexpr (Half >= 2) {
        constexpr Pairing pairing = PAIRINGS[Half - 2];
        for (int n = 0; n < pairing.count; ++n) {
            const short first = (short)operand_coefficient(Half, pairing.pairs[n].first);
            const short second = (short)operand_coefficient(Half, pairing.pairs[n].second);
            k.coef[n] = _mm_set_pi16(second, first, second, first);
        }
    }
    return k;
}

template <int Op>
inline __m64 operand(__m64 x, const __m64 *sums, const GroupConstants &k) {
    if constexpr (Op == OP_ONE)
        return k.small;
    else if constexpr (Op == OP_X || Op == OP_ANY)
        return x;
    else
        return sums[Op];
}

// Adds multiply-adds N.. of the pairing into the 32-bit sums of lanes 0,1 (lo) and 2,3 (hi).
// Unpacking a with b interleaves them as (a0, b0, a1, b1), matching (first, second) weights.
template <int Half, int N>
inline void madd_from(__m64 x, const __m64 *sums, const GroupConstants &k, __m64 &lo, __m64 &hi) {
    constexpr Pairing pairing = PAIRINGS[Half - 2];
    if constexpr (N < pairing.count) {
        const __m64 a = operand<pairing.pairs[N].first>(x, sums, k);
        const __m64 b = operand<pairing.pairs[N].second>(x, sums, k);
        lo = _mm_add_pi32(lo, _mm_madd_pi16(_mm_unpacklo_pi16(a, b), k.coef[N]));
        hi = _mm_add_pi32(hi, _mm_madd_pi16(_mm_unpackhi_pi16(a, b), k.coef[N]));
        madd_from<Half, N + 1>(x, sums, k, lo, hi);
    }
}

template <int Half>
inline __m64 filter_group(const int16_t *centre, const int16_t *const *up,
                          const int16_t *const *down, int p, const GroupConstants &k) {
    const __m64 x = load4(centre + p);
    if constexpr (Half == 1) {
        __m64 a = _mm_adds_pi16(load4(up[0] + p), load4(down[0] + p));
        a = _mm_adds_pi16(a, k.small);
        const __m64 b = _mm_slli_pi16(x, 1);  // wraps outside -16384..16383
        return _mm_srai_pi16(_mm_adds_pi16(b, a), 2);
    } else {
        __m64 sums[Half + 1];
        sums[0] = x;
#pragma GCC unroll 8
        for (int j = 1; j <= Half; ++j)
            sums[j] = _mm_adds_pi16(load4(up[j - 1] + p), load4(down[j - 1] + p));
        constexpr bool rounding_lane = takes_rounding_lane(PAIRINGS[Half - 2]);
        __m64 lo = rounding_lane ? k.round : _mm_setzero_si64();
        __m64 hi = lo;
        madd_from<Half, 0>(x, sums, k, lo, hi);
        return _mm_packs_pi32(_mm_srai_pi32(lo, 15), _mm_srai_pi32(hi, 15));
    }
}

template <int Half>
int lowpass_mmx(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride,
                int width) {
    const GroupConstants k = group_constants<Half>();
    lowpass_rows<Half>(dst, src, rows, top, bottom, stride, width,
                       [&k](int16_t *out, const int16_t *centre, const int16_t *const *up,
                            const int16_t *const *down, int values) {
                           int p = 0;
                           for (; p + 4 <= values; p += 4)
                               store4(out + p, filter_group<Half>(centre, up, down, p, k));
                           for (; p < values; ++p)
                               out[p] = lowpass_value<Half>(centre, up, down, p);
                       });
    // Every path, rows <= 0 included, leaves the x87 registers usable.
    _mm_empty();
    return 0;
}

}  // namespace

int lowpass3_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_mmx<1>(dst, src, rows, top, bottom, stride, width);
}
int lowpass5_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_mmx<2>(dst, src, rows, top, bottom, stride, width);
}
int lowpass7_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_mmx<3>(dst, src, rows, top, bottom, stride, width);
}
int lowpass9_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_mmx<4>(dst, src, rows, top, bottom, stride, width);
}
int lowpass11_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_mmx<5>(dst, src, rows, top, bottom, stride, width);
}
int lowpass13_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_mmx<6>(dst, src, rows, top, bottom, stride, width);
}
int lowpass15_simd(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_mmx<7>(dst, src, rows, top, bottom, stride, width);
}
