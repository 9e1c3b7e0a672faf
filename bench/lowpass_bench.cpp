// Every slot of lowpass_kernels on a nominal picture, SD and HD, no margins; the SIMD slots
// once per register width the processor offers (lowpass7_simd/mmx, /sse2, /avx2). Bytes per
// second count the picture read once and written once, as BM_memcpy_image does, so each
// figure reads as a fraction of the copy. SIMD slots are checked against their scalar slot
// before they are timed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "pipeline/kernel_tables.h"
#include "base/simd_level.h"

namespace {

constexpr int SLOTS_PER_HALF = 7;

using testsupport::lowpass_slot_name;

void run_slot(benchmark::State &state, int slot, int level, benchsupport::Size size) {
    const int w = size.w, h = size.h;
    const std::vector<PIXEL_YC> src = benchsupport::random_picture(w, h, w, 1);
    std::vector<PIXEL_YC> dst(src.size());
    auto check = [&]() -> std::string {
        if (slot < SLOTS_PER_HALF)
            return "";
        std::vector<PIXEL_YC> expected(src.size());
        testsupport::tables().lowpass_kernels[slot - SLOTS_PER_HALF](expected.data(), src.data(), h, 0, 0, w, w);
        testsupport::tables().lowpass_kernels[slot](dst.data(), src.data(), h, 0, 0, w, w);
        for (size_t i = 0; i < dst.size(); ++i)
            if (dst[i].y != expected[i].y || dst[i].cb != expected[i].cb || dst[i].cr != expected[i].cr)
                return "differs from " + lowpass_slot_name(slot - SLOTS_PER_HALF) + " at pixel " + std::to_string(i);
        return "";
    };
    benchsupport::time_checked(state, level, check, [&] {
        testsupport::tables().lowpass_kernels[slot](dst.data(), src.data(), h, 0, 0, w, w);
        benchmark::DoNotOptimize(dst.data());
    });
    const int64_t bytes = (int64_t)src.size() * (int64_t)sizeof(PIXEL_YC);
    state.SetBytesProcessed((int64_t)state.iterations() * 2 * bytes);
}

const bool registered = [] {
    benchsupport::for_each_slot_and_level(2 * SLOTS_PER_HALF, SLOTS_PER_HALF, [](int slot, int level) {
        for (benchsupport::Size size : {benchsupport::SD, benchsupport::HD}) {
            const std::string name = "BM_" + lowpass_slot_name(slot) +
                                     (slot >= SLOTS_PER_HALF ? std::string("/") + simd_level_name(level) : "") + "/" +
                                     std::to_string(size.w) + "x" + std::to_string(size.h);
            benchmark::RegisterBenchmark(name.c_str(), run_slot, slot, level, size)->Unit(benchmark::kMicrosecond);
        }
    });
    return true;
}();

}  // namespace
