// Every slot of blend_kernels over a whole picture, as the single-thread frame calls it; the
// SIMD slots once per register width the processor offers (blend_single_simd/mmx, /sse2,
// /avx2). Bytes per call: the two images read, one or two maps read, one image written, so
// each figure reads as a fraction of BM_memcpy_image (one image read and written).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "blend/motion_overlay.h"
#include "pipeline/kernel_tables.h"
#include "base/simd_level.h"

namespace {

bool two_maps(int slot) { return slot % 3 != 0; }


struct Frame {
    int w, h;
    std::vector<PIXEL_YC> filtered, unfiltered;
    std::vector<int16_t> map_a, map_b;

    // Rows w pixels apart, the maps with the store's spare row after the last.
    Frame(int w_, int h_) : w(w_), h(h_), map_a((size_t)(h + 1) * w), map_b(map_a.size()) {
        filtered = benchsupport::random_picture(w, h, w, 1);
        unfiltered = benchsupport::random_picture(w, h, w, 2);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> weight(0, 4096);
        for (size_t i = 0; i < map_a.size(); ++i) {
            map_a[i] = (int16_t)weight(rng);
            map_b[i] = (int16_t)weight(rng);
        }
    }
    void blend(int slot, PIXEL_YC *dst) const {
        testsupport::tables().blend_kernels[slot](dst, unfiltered.data(), map_a.data(), two_maps(slot) ? map_b.data() : nullptr, h, w, w);
    }
};

// A SIMD slot's picture against its scalar slot's, once, before any timing.
std::string scalar_disagreement(int slot, const Frame &frame) {
    if (slot < 3)
        return "";
    std::vector<PIXEL_YC> simd = frame.filtered, scalar = frame.filtered;
    frame.blend(slot, simd.data());
    frame.blend(slot % 3, scalar.data());
    return memcmp(simd.data(), scalar.data(), simd.size() * sizeof(PIXEL_YC)) ? "differs from the scalar slot" : "";
}

void blend_picture(benchmark::State &state, int slot, int level) {
    const Frame frame((int)state.range(0), (int)state.range(1));
    // In place, as in the frame: the output of one pass is the filtered input of the next,
    // which keeps every value within the nominal range.
    std::vector<PIXEL_YC> dst = frame.filtered;
    benchsupport::time_checked(
        state, level, [&] { return scalar_disagreement(slot, frame); },
        [&] {
            frame.blend(slot, dst.data());
            benchmark::DoNotOptimize(dst.data());
        });
    const int64_t pixels = (int64_t)frame.w * frame.h;
    const int64_t bytes = pixels * (3 * (int64_t)sizeof(PIXEL_YC) + (two_maps(slot) ? 2 : 1) * (int64_t)sizeof(int16_t));
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}

// The motion display over a whole picture, after the blend, as the frame calls it: the scalar
// variant (installed with the MMX level) and the SSE2 one. Bytes per call: the map(s) read
// and the chroma written (4 of the 6 bytes of each pixel).
void overlay_picture(benchmark::State &state, int source, int level) {
    const Frame frame((int)state.range(0), (int)state.range(1));
    std::vector<PIXEL_YC> dst = frame.filtered;
    const int16_t *map_b = source ? frame.map_b.data() : nullptr;
    benchsupport::time_checked(
        state, level, [] { return std::string(); },
        [&] {
            testsupport::tables().motion_overlay(dst.data(), frame.map_a.data(), map_b, source == 2, frame.h, frame.w, frame.w);
            benchmark::DoNotOptimize(dst.data());
        });
    const int64_t pixels = (int64_t)frame.w * frame.h;
    state.SetBytesProcessed((int64_t)state.iterations() * pixels * (4 + (source ? 2 : 1) * (int64_t)sizeof(int16_t)));
}

const int registered = [] {
    const int widest = simd_level_detect();
    benchsupport::for_each_slot_and_level(6, 3, [](int slot, int level) {
        const std::string name = std::string("BM_") + testsupport::blend_slot_name(slot) +
                                 (slot >= 3 ? std::string("/") + simd_level_name(level) : "");
        benchmark::RegisterBenchmark(name.c_str(), blend_picture, slot, level)
            ->Args({benchsupport::SD.w, benchsupport::SD.h})
            ->Args({benchsupport::HD.w, benchsupport::HD.h})
            ->Unit(benchmark::kMicrosecond);
    });
    const char *const sources[3] = {"one_map", "min", "max"};
    for (int source = 0; source < 3; ++source)
        for (int level = SIMD_LEVEL_MMX; level <= (widest >= SIMD_LEVEL_SSE2 ? SIMD_LEVEL_SSE2 : SIMD_LEVEL_MMX); ++level) {
            const std::string name = std::string("BM_motion_overlay/") + sources[source] + (level ? "/sse2" : "/scalar");
            benchmark::RegisterBenchmark(name.c_str(), overlay_picture, source, level)
                ->Args({benchsupport::SD.w, benchsupport::SD.h})
                ->Args({benchsupport::HD.w, benchsupport::HD.h})
                ->Unit(benchmark::kMicrosecond);
        }
    return 0;
}();

}  // namespace
