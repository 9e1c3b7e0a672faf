// AVX-512 low-pass kernels: the group arithmetic of lowpass_group.h on 256-bit registers,
// with what AVX-512 adds to them: 32 registers, enough to hold the whole window of two
// neighbouring rows, so each source row is loaded once for two results (filter_band_pair),
// and the VNNI multiply-add (vpdpwssd), which adds the products of a pair into the sums in
// one instruction, wrapping as the separate multiply-add and add do. 512-bit registers were
// tried and gave nothing more here: loads and shuffles cost the same per value.
#include <immintrin.h>

#include "lowpass_group.h"
#include "lowpass_low4.h"
#include "lowpass.h"

namespace {

struct Avx512Vnni {
    typedef __m256i Reg;
    static constexpr int LANES = 16;
    static Reg load(const int16_t *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static void store(int16_t *p, Reg v) { _mm256_storeu_si256((__m256i *)p, v); }
    static void prefetch(const int16_t *p) { _mm_prefetch((const char *)p, _MM_HINT_T0); }
    static Reg adds16(Reg a, Reg b) { return _mm256_adds_epi16(a, b); }
    static Reg madd(Reg a, Reg b) { return _mm256_madd_epi16(a, b); }
    static Reg madd_add(Reg acc, Reg a, Reg b) { return _mm256_dpwssd_epi32(acc, a, b); }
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

// 3 taps are bound by memory, not by loads: pairs of rows only add bookkeeping there. As in
// the AVX2 file, the upper register halves are cleared on the way out, so that the caller's
// SSE code does not pay for them.
template <int Half>
int lowpass_avx512(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    if constexpr (Half == 1)
        lowpass_groups<Half, Avx512Vnni, Low4>(dst, src, rows, top, bottom, stride, width);
    else
        lowpass_group_pairs<Half, Avx512Vnni, Low4>(dst, src, rows, top, bottom, stride, width);
    _mm256_zeroupper();
    return 0;
}

}  // namespace

const LowpassKernel lowpass_avx512_kernels[7] = {
    lowpass_avx512<1>, lowpass_avx512<2>, lowpass_avx512<3>, lowpass_avx512<4>,
    lowpass_avx512<5>, lowpass_avx512<6>, lowpass_avx512<7>,
};
