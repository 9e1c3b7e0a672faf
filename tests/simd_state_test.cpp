// Whatever register width runs behind a SIMD slot, the slot returns with the MMX state empty
// (x87 code works after it) and the upper halves of the 256-bit registers unused (SSE code
// after it pays no transition penalty).
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/kernel_tables.h"
#include "base/simd_level.h"
#include "tests/support/guarded.h"
#include "tests/support/vector_state.h"

namespace {

// Each instance selects its level globally with simd_select in SetUp, and TearDown restores the
// level found before, so later tests see the selection unchanged.
class SimdState : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // Saved before selecting, so TearDown, which gtest also runs after a skip in SetUp,
        // restores it.
        previous_ = simd_level();
        if (simd_select(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor lacks the level";
        // Uses the detected level, not the selected one, so clear_upper_halves, an AVX
        // instruction, runs wherever the processor has AVX2, even at the MMX level.
        upper_readable_ = testsupport::register_use_readable() && simd_level_detect() >= SIMD_LEVEL_AVX2;
    }
    void TearDown() override { simd_select(previous_); }

    template <typename Call> void expect_clean_after(const char *slot, Call call) {
        if (upper_readable_)
            testsupport::clear_upper_halves();
        // Puts the MMX state in use, and the assertion confirms it, so an empty tag word after the
        // call shows that the call emptied it.
        __asm__ __volatile__("pxor %%mm0, %%mm0" ::: "memory");
        ASSERT_NE(testsupport::x87_tag_word(), 0xFFFFu) << "MMX state not in use before the call";
        call();
        EXPECT_EQ(testsupport::x87_tag_word(), 0xFFFFu) << slot << ": MMX state left behind";
        if (upper_readable_) {
            EXPECT_FALSE(testsupport::upper_halves_in_use()) << slot << ": upper halves left in use";
        }
    }

  private:
    int previous_ = SIMD_LEVEL_MMX;
    bool upper_readable_ = false;
};

TEST_P(SimdState, EverySimdSlotLeavesTheRegisterStateClean) {
    const int w = 45, h = 9, stride = 47;
    std::vector<PIXEL_YC> src((size_t)h * stride, PIXEL_YC{100, 20, -30}), other = src, dst = src;
    for (size_t i = 0; i < src.size(); i += 3)
        other[i].y = 900;
    std::vector<int16_t> map_a(2 * (size_t)(h + 1) * stride, 2048), map_b = map_a;
    // Seven lowpass slots, 7 through 13, each checked separately under its own label.
    for (int slot = 7; slot < 14; ++slot)
        expect_clean_after("lowpass", [&] { lowpass_kernels[slot](dst.data(), src.data(), h, 1, 1, stride, w); });
    expect_clean_after("motion", [&] { motion_kernels[1](other.data(), src.data(), map_a.data(), h, stride, w, 24); });
    for (int slot = 3; slot < 6; ++slot)
        expect_clean_after("blend", [&] {
            blend_kernels[slot](dst.data(), src.data(), map_a.data(), map_b.data(), h, stride, w);
        });
}

std::string level_name(const ::testing::TestParamInfo<int> &info) { return simd_level_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Levels, SimdState,
                         ::testing::Values(SIMD_LEVEL_MMX, SIMD_LEVEL_SSE2, SIMD_LEVEL_AVX2, SIMD_LEVEL_AVX512),
                         level_name);

}  // namespace
