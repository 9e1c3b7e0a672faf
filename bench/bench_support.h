// Shared pieces of the benchmarks: picture sizes, random pictures, the memcpy baseline every
// figure is read against, and "check against the scalar kernel, then time". Throughput is
// (bytes read once + bytes written) / time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/pixel_yc.h"
#include "base/simd_level.h"
#include "tests/support/levels.h"

namespace benchsupport {

struct Size {
    int w, h;
};
constexpr Size SD = {720, 480};
constexpr Size HD = {1920, 1080};

// A picture of nominal values (y 0..4096, cb/cr -2048..2048), rows `stride` pixels apart.
std::vector<PIXEL_YC> random_picture(int w, int h, int stride, uint32_t seed);


// Calls register_one(variant, level) for every variant of a family (a list from levels.h): a
// scalar kernel once (at MMX), a SIMD kernel once per level the processor offers.
template <typename Variant, typename Register>
void for_each_variant_and_level(const std::vector<Variant> &variants, Register register_one) {
    for (const Variant &v : variants)
        for (int level : testsupport::available_levels()) {
            register_one(v, level);
            if (!v.simd)
                break;
        }
}

// Checks the kernel once (check() returns what is wrong, or an empty string) and refuses to
// report a figure for one that disagrees, then times body().
template <typename Check, typename Body> void time_checked(benchmark::State &state, Check check, Body body) {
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
