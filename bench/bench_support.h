// Shared pieces of the benchmarks: picture sizes, random pictures, the memcpy baseline every
// figure is read against, and "check against the scalar slot, then time" per level. Throughput is (bytes read once + bytes written) / time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/pixel_yc.h"
#include "base/simd_level.h"
#include "pipeline/kernel_tables.h"
#include "tests/support/levels.h"

namespace benchsupport {

struct Size {
    int w, h;
};
constexpr Size SD = {720, 480};
constexpr Size HD = {1920, 1080};

// A picture of nominal values (y 0..4096, cb/cr -2048..2048), rows `stride` pixels apart.
std::vector<PIXEL_YC> random_picture(int w, int h, int stride, uint32_t seed);


// Calls register_one(slot, level) for every slot of a table of `slots` whose SIMD half starts
// at `half`: a scalar slot once (at MMX), a SIMD slot once per level the processor offers.
template <typename Register> void for_each_slot_and_level(int slots, int half, Register register_one) {
    for (int slot = 0; slot < slots; ++slot)
        for (int level : testsupport::available_levels()) {
            register_one(slot, level);
            if (slot < half)
                break;
        }
}

// With `level` installed: checks the kernel once (check() returns what is wrong, or an empty
// string) and refuses to report a figure for one that disagrees, then times body().
template <typename Check, typename Body>
void time_checked(benchmark::State &state, int level, Check check, Body body) {
    const testsupport::LevelGuard guard(level);
    const std::string fault = check();
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
}

}  // namespace benchsupport
