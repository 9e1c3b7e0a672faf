// AVX-512 low-pass kernels: the group arithmetic of lowpass_group.h on 256-bit registers,
// with what AVX-512 adds to them: 32 registers, enough to hold the whole window of two
// neighbouring rows, so each source row is loaded once for two results (filter_band_pair),
// and the VNNI multiply-add (vpdpwssd), which adds the products of a pair into the sums in
// one instruction, wrapping as the separate multiply-add and add do. 512-bit registers were
// tried and gave nothing more here: loads and shuffles cost the same per value.
#include <immintrin.h>

#include "lowpass.h"
#include "lowpass_avx2_traits.h"
#include "lowpass_group.h"
#include "lowpass_low4.h"

namespace {

// The AVX2 registers and operations, with the pair's products added into the sums in one
// instruction.
struct Avx512Vnni : Avx2 {
    static Reg madd_add(Reg acc, Reg a, Reg b) { return _mm256_dpwssd_epi32(acc, a, b); }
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
