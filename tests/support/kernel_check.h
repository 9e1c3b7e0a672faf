// A small checkasm of our own for the kernel tests: one test per level with a skip where the
// processor lacks it, the call wrapper that checks the register state a kernel leaves, and
// the names and fill values the kernel tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "levels.h"

namespace testsupport {

// What stands in every entry a kernel must not write.
constexpr int16_t CANARY = 0x5A5A;

// Value ranges of random inputs. NOMINAL: y 0..4096, cb/cr -2048..2048, weights 0..4096.
// FULL: any 16-bit value. EXTREME: only values at the edges of the arithmetic. FLAT: one
// such value everywhere. WILD: any 16-bit values and any 16-bit weights. Each family's
// tests say which they fill and how.
enum class Range { NOMINAL, FULL, EXTREME, FLAT, WILD };
const char *range_name(Range range);

// "mmx", "sse2", ... for tests parameterised by level.
std::string level_param_name(const testing::TestParamInfo<int> &info);

// A test parameterised by level: its kernels are those of GetParam(), and it is skipped where
// the processor lacks the level, rather than quietly testing a narrower one.
class LevelTest : public testing::TestWithParam<int> {
  protected:
    LevelTest() : kernels_(GetParam()) {}
    void SetUp() override;
    const LevelKernels &kernels() const { return kernels_; }

  private:
    LevelKernels kernels_;
};

// Runs `call` from a busy MMX state and clean upper halves of the 256-bit registers, then
// expects the MMX state empty (x87 code works after the kernel) and the upper halves still
// clean where the processor reports them (SSE code after it pays no transition penalty).
void enter_busy_register_state();
void expect_clean_register_state(const std::string &what);
template <typename Call> void checked_call(const std::string &what, Call call) {
    enter_busy_register_state();
    call();
    expect_clean_register_state(what);
}

}  // namespace testsupport
