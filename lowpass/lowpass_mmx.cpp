// MMX low-pass kernels: the group arithmetic of lowpass_group.h on 64-bit registers, one
// group of four values per register. The floor for processors without SSE2.
#include <mmintrin.h>

#include "lowpass_group.h"
#include "lowpass.h"

namespace {

// Pixels are only 2-byte aligned; MMX loads and stores tolerate any alignment. (GCC's own
// __m64_u, which Clang lacks.)
typedef int Unaligned64 __attribute__((vector_size(8), may_alias, aligned(1)));

struct Mmx {
    typedef __m64 Reg;
    static constexpr int LANES = 4;
    static Reg load(const int16_t *p) { return (Reg) * (const Unaligned64 *)p; }
    static void store(int16_t *p, Reg v) { *(Unaligned64 *)p = (Unaligned64)v; }
    static void prefetch(const int16_t *) {}  // no cache hints before SSE
    static Reg adds16(Reg a, Reg b) { return _mm_adds_pi16(a, b); }
    static Reg madd(Reg a, Reg b) { return _mm_madd_pi16(a, b); }
    static Reg madd_add(Reg acc, Reg a, Reg b) { return _mm_add_pi32(acc, _mm_madd_pi16(a, b)); }
    static Reg unpacklo16(Reg a, Reg b) { return _mm_unpacklo_pi16(a, b); }
    static Reg unpackhi16(Reg a, Reg b) { return _mm_unpackhi_pi16(a, b); }
    static Reg packs32(Reg a, Reg b) { return _mm_packs_pi32(a, b); }
    static Reg slli16_1(Reg a) { return _mm_slli_pi16(a, 1); }
    static Reg srai16_2(Reg a) { return _mm_srai_pi16(a, 2); }
    static Reg srai32_15(Reg a) { return _mm_srai_pi32(a, 15); }
    static Reg set1_16(short v) { return _mm_set1_pi16(v); }
    static Reg set1_32(int v) { return _mm_set1_pi32(v); }
    static Reg zero() { return _mm_setzero_si64(); }
};

}  // namespace

const LowpassKernel lowpass_mmx_kernels[7] = {
    lowpass_groups<1, Mmx, Mmx>, lowpass_groups<2, Mmx, Mmx>, lowpass_groups<3, Mmx, Mmx>,
    lowpass_groups<4, Mmx, Mmx>, lowpass_groups<5, Mmx, Mmx>, lowpass_groups<6, Mmx, Mmx>,
    lowpass_groups<7, Mmx, Mmx>,
};
