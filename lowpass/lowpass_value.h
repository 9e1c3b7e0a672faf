// One filtered value by the scalar rule, shared by the scalar kernels and the tails of the
// SIMD kernels (which must match the scalar kernels value for value):
//   S = a0*X + sum_j aj*(Uj + Dj) + 16384 in int32, result S >> 15 (arithmetic), kept as its
//   low 16 bits. For 16-bit inputs S always fits in int32; the result wraps past 16 bits.
// 3 taps use the equal reduced form (U1 + D1 + 2X + 2) >> 2, which always fits in 16 bits.
// Internal linkage, as in lowpass_band.h.
#pragma once

#include <cstdint>

#include "lowpass.h"

template <int Half>
static inline int16_t lowpass_value(const int16_t *centre, const int16_t *const *up,
                                    const int16_t *const *down, int p) {
    const int32_t x = centre[p];
    if (Half == 1)
        return (int16_t)((up[0][p] + down[0][p] + 2 * x + 2) >> 2);
    const int16_t *a = lowpass_coefficients[Half - 1];
    int32_t s = a[0] * x + 16384;
    for (int j = 1; j <= Half; ++j)
        s += a[j] * ((int32_t)up[j - 1][p] + down[j - 1][p]);
    return (int16_t)(uint16_t)(uint32_t)(s >> 15);
}
