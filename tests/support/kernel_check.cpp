/*
 * Backs the shared kernel-test helpers: range names, level test names and skips, and the
 * register-state check around a kernel call. In that check, enter_busy_register_state must run
 * before the call and expect_clean_register_state after it.
 */
#include "kernel_check.h"

#include "guarded.h"
#include "vector_state.h"

namespace testsupport {

const char *range_name(Range range) {
    // Indexed by the enum's value, so this order must match Range, with NOMINAL first and WILD
    // last.
    static const char *const names[] = {"nominal", "full", "extreme", "flat", "wild"};
    return names[(int)range];
}

std::string level_param_name(const testing::TestParamInfo<int> &info) { return simd_level_name(info.param); }

void LevelTest::SetUp() {
    if (!level_available(GetParam()))
        GTEST_SKIP() << "no " << simd_level_name(GetParam()) << " on this processor";
}

namespace {

bool upper_readable() {
    // A function-local static, so the processor is queried once, on the first call, and the answer
    // is reused.
    static const bool readable = register_use_readable() && simd_level_detect() >= SIMD_LEVEL_AVX2;
    return readable;
}

}  // namespace

void enter_busy_register_state() {
    if (upper_readable())
        clear_upper_halves();
    // No clobber is named: nothing here keeps values in MMX registers, and the 32-bit
    // baseline build does not know them.
    __asm__ __volatile__("pxor %%mm0, %%mm0" ::: "memory");
    ASSERT_NE(x87_tag_word(), 0xFFFFu) << "MMX state not in use before the call";
}

void expect_clean_register_state(const std::string &what) {
    EXPECT_EQ(x87_tag_word(), 0xFFFFu) << what << ": MMX state left behind";
    if (upper_readable()) {
        EXPECT_FALSE(upper_halves_in_use()) << what << ": upper halves of the vector registers left in use";
    }
}

}  // namespace testsupport
