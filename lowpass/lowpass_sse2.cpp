// SSE2 low-pass kernels: the group arithmetic of lowpass_group.h on 128-bit registers, two
// groups of four values per register; the groups left over go one at a time in the low half.
#include <emmintrin.h>

#include "lowpass_group.h"
#include "lowpass_low4.h"
#include "lowpass.h"

namespace {

// The same operations as Low4 on all eight lanes, with 16-byte unaligned moves.
struct Sse2 : Low4 {
    static constexpr int LANES = 8;
    static Reg load(const int16_t *p) { return _mm_loadu_si128((const __m128i *)p); }
    static void store(int16_t *p, Reg v) { _mm_storeu_si128((__m128i *)p, v); }
};

}  // namespace

const LowpassKernel lowpass_sse2_kernels[7] = {
    lowpass_groups<1, Sse2, Low4>, lowpass_groups<2, Sse2, Low4>, lowpass_groups<3, Sse2, Low4>,
    lowpass_groups<4, Sse2, Low4>, lowpass_groups<5, Sse2, Low4>, lowpass_groups<6, Sse2, Low4>,
    lowpass_groups<7, Sse2, Low4>,
};
