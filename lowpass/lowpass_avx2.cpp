// AVX2 low-pass kernels: the group arithmetic of lowpass_group.h on 256-bit registers, four
// groups of four values per register (lowpass_avx2_traits.h); the groups left over go one at
// a time in the low half of a 128-bit register.
#include <immintrin.h>

#include "lowpass.h"
#include "lowpass_avx2_traits.h"
#include "lowpass_group.h"
#include "lowpass_low4.h"

namespace {

// The compiler does not always clear the upper register halves on the way out (not at every
// optimisation level, nor after a last call that takes a 256-bit value); left in use, they
// slow every SSE instruction the caller runs next.
//
// 5 and 7 taps take neighbouring rows in pairs where there are sixteen vector registers: the
// window of 6 or 8 rows and the constants fit, and each row is loaded once for two results
// (10-20% faster at 1920x1080). Longer windows spill, and 32-bit code has only eight.
#if defined(__x86_64__)
constexpr int PAIRED_HALF_MAX = 3;
#else
constexpr int PAIRED_HALF_MAX = 0;
#endif

template <int Half>
int lowpass_avx2(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    if constexpr (Half >= 2 && Half <= PAIRED_HALF_MAX)
        lowpass_group_pairs<Half, Avx2, Low4>(dst, src, rows, top, bottom, stride, width);
    else
        lowpass_groups<Half, Avx2, Low4>(dst, src, rows, top, bottom, stride, width);
    _mm256_zeroupper();
    return 0;
}

}  // namespace

const LowpassKernel lowpass_avx2_kernels[7] = {
    lowpass_avx2<1>, lowpass_avx2<2>, lowpass_avx2<3>, lowpass_avx2<4>,
    lowpass_avx2<5>, lowpass_avx2<6>, lowpass_avx2<7>,
};
