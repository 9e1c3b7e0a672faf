// Whatever register width runs behind a SIMD slot, the slot returns with the MMX state empty
// (x87 code works after it) and the upper halves of the 256-bit registers unused (SSE code
// after it pays no transition penalty).
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/kernel_check.h"

namespace {

class SimdState : public testsupport::LevelTest {};

TEST_P(SimdState, EverySimdSlotLeavesTheRegisterStateClean) {
    const int w = 45, h = 9, stride = 47;
    std::vector<PIXEL_YC> src((size_t)h * stride, PIXEL_YC{100, 20, -30}), other = src, dst = src;
    for (size_t i = 0; i < src.size(); i += 3)
        other[i].y = 900;
    std::vector<int16_t> map_a(2 * (size_t)(h + 1) * stride, 2048), map_b = map_a;
    using testsupport::checked_call;
    for (const testsupport::LowpassVariant &v : testsupport::lowpass_variants())
        if (v.simd)
            checked_call(v.name(), [&] { v.in(kernels())(dst.data(), src.data(), h, 1, 1, stride, w); });
    const testsupport::MotionVariant motion{true};
    checked_call(motion.name(),
                 [&] { motion.in(kernels())(other.data(), src.data(), map_a.data(), h, stride, w, 24); });
    for (const testsupport::BlendVariant &v : testsupport::blend_variants())
        if (v.simd)
            checked_call(v.name(), [&] {
                v.in(kernels())(dst.data(), src.data(), map_a.data(), map_b.data(), h, stride, w);
            });
}

INSTANTIATE_TEST_SUITE_P(Levels, SimdState, ::testing::ValuesIn(testsupport::all_levels()),
                         testsupport::level_param_name);

}  // namespace
