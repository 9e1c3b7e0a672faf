#include <gtest/gtest.h>

#include "base/sse_probe.h"

namespace {

int trial_calls = 0;
uint32_t trial_result = SSE_TRIAL_NO_EXCEPTION;
uint32_t fake_trial() {
    ++trial_calls;
    return trial_result;
}

TEST(SseProbe, FeatureBitsDecideWhetherTheTrialRuns) {
    struct Case {
        uint32_t edx;
        bool trial_runs;
    } cases[] = {
        {0, false},
        {1u << 23, false},                          // MMX alone does not pass
        {1u << 24, false},                          // bit 24 is masked off
        {(1u << 23) | (1u << 24), false},
        {1u << 25, true},                           // SSE
        {1u << 26, true},                           // SSE2 alone
        {(1u << 25) | (1u << 26), true},
        {(1u << 23) | (1u << 25) | (1u << 26), true},
        {0xFFFFFFFFu & ~((1u << 25) | (1u << 26)), false},  // every other bit, sign bit included
        {0xFFFFFFFFu, true},
    };
    for (const Case &c : cases) {
        trial_calls = 0;
        trial_result = SSE_TRIAL_NO_EXCEPTION;
        int usable = sse_decide(c.edx, fake_trial);
        EXPECT_EQ(trial_calls, c.trial_runs ? 1 : 0) << std::hex << c.edx;
        EXPECT_EQ(usable, c.trial_runs ? 1 : 0) << std::hex << c.edx;
    }
}

TEST(SseProbe, TrialOutcomeDecidesOnceTheBitsPass) {
    struct Case {
        uint32_t exception_code;
        int usable;
    } cases[] = {
        {SSE_TRIAL_NO_EXCEPTION, 1},
        {0xC000001Du, 0},  // the operating system does not support SSE
        {0xC0000005u, 1},  // any other exception still counts as usable
        {0xC0000096u, 1},
    };
    for (const Case &c : cases) {
        trial_result = c.exception_code;
        EXPECT_EQ(sse_decide(1u << 25, fake_trial), c.usable) << std::hex << c.exception_code;
    }
}

TEST(SseProbe, ThisMachineCanRunSse) {
    // Every x86-64 processor has SSE and SSE2, and every 64-bit OS supports them.
    EXPECT_EQ(sse_probe(), 1);
    EXPECT_EQ(sse_probe(), 1) << "the probe leaves the handlers as it found them";
}

}  // namespace
