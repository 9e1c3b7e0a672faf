// AVX2 low-pass kernels: the group arithmetic of lowpass_group.h on 256-bit registers, four
// groups of four values per register; the groups left over go one at a time in the low half
// of a 128-bit register. Unpack and pack both work within each 128-bit half, so the values
// come out in the order they went in.
#include <immintrin.h>

#include "lowpass_group.h"
#include "lowpass_low4.h"
#include "lowpass.h"

namespace {

struct Avx2 {
    typedef __m256i Reg;
    static constexpr int LANES = 16;
    static Reg load(const int16_t *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static void store(int16_t *p, Reg v) { _mm256_storeu_si256((__m256i *)p, v); }
    static void prefetch(const int16_t *p) { _mm_prefetch((const char *)p, _MM_HINT_T0); }
    static Reg adds16(Reg a, Reg b) { return _mm256_adds_epi16(a, b); }
    static Reg madd(Reg a, Reg b) { return _mm256_madd_epi16(a, b); }
    static Reg madd_add(Reg acc, Reg a, Reg b) { return _mm256_add_epi32(acc, _mm256_madd_epi16(a, b)); }
    static Reg unpacklo16(Reg a, Reg b) { return _mm256_unpacklo_epi16(a, b); }
    static Reg unpackhi16(Reg a, Reg b) { return _mm256_unpackhi_epi16(a, b); }
    static Reg packs32(Reg a, Reg b) { return _mm256_packs_epi32(a, b); }
    static Reg slli16_1(Reg a) { return _mm256_slli_epi16(a, 1); }
    static Reg srai16_2(Reg a) { return _mm256_srai_epi16(a, 2); }
    static Reg srai32_15(Reg a) { return _mm256_srai_epi32(a, 15); }
    static Reg set1_16(short v) { return _mm256_set1_epi16(v); }
    static Reg set1_32(int v) { return _mm256_set1_epi32(v); }
    static Reg zero() { return _mm256_setzero_si256(); }
};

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
