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

std::string slot_name(int slot) {
    return "lowpass" + std::to_string(2 * (slot % SLOTS_PER_HALF) + 3) + (slot >= SLOTS_PER_HALF ? "_simd" : "");
}

using benchsupport::LevelScope;
using benchsupport::level_name;

void run_slot(benchmark::State &state, int slot, int level, benchsupport::Size size) {
    const LevelScope scope(level);
    const int w = size.w, h = size.h;
    const std::vector<PIXEL_YC> src = benchsupport::random_picture(w, h, w, 1);
    std::vector<PIXEL_YC> dst(src.size());
    if (slot >= SLOTS_PER_HALF) {
        std::vector<PIXEL_YC> expected(src.size());
        lowpass_kernels[slot - SLOTS_PER_HALF](expected.data(), src.data(), h, 0, 0, w, w);
        lowpass_kernels[slot](dst.data(), src.data(), h, 0, 0, w, w);
        for (size_t i = 0; i < dst.size(); ++i) {
            if (dst[i].y != expected[i].y || dst[i].cb != expected[i].cb || dst[i].cr != expected[i].cr) {
                state.SkipWithError(("differs from " + slot_name(slot - SLOTS_PER_HALF) + " at pixel " +
                                     std::to_string(i))
                                        .c_str());
                return;
            }
        }
    }
    for (auto _ : state) {
        lowpass_kernels[slot](dst.data(), src.data(), h, 0, 0, w, w);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    const int64_t bytes = (int64_t)src.size() * (int64_t)sizeof(PIXEL_YC);
    state.SetBytesProcessed((int64_t)state.iterations() * 2 * bytes);
}

const bool registered = [] {
    const int widest = simd_level_detect();
    for (int slot = 0; slot < 2 * SLOTS_PER_HALF; ++slot) {
        const bool simd = slot >= SLOTS_PER_HALF;
        for (int level = SIMD_LEVEL_MMX; level <= (simd ? widest : SIMD_LEVEL_MMX); ++level)
            for (benchsupport::Size size : {benchsupport::SD, benchsupport::HD}) {
                const std::string name = "BM_" + slot_name(slot) + (simd ? std::string("/") + level_name(level) : "") +
                                         "/" + std::to_string(size.w) + "x" + std::to_string(size.h);
                benchmark::RegisterBenchmark(name.c_str(), run_slot, slot, level, size)
                    ->Unit(benchmark::kMicrosecond);
            }
    }
    return true;
}();

}  // namespace
