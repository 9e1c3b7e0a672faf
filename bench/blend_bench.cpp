// Every blend kernel over a whole picture, as the single-thread frame calls it; the
// SIMD kernels once per register width the processor offers (blend_single_simd/mmx, /sse2,
// /avx2). Bytes per call: the two images read, one or two maps read, one image written, so
// each figure reads as a fraction of BM_memcpy_image (one image read and written).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "blend/motion_overlay.h"
#include "core/dsp.h"
#include "base/simd_level.h"

namespace {

using testsupport::BlendVariant;
using testsupport::LevelKernels;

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
    void blend(BlendKernel kernel, bool two_maps, PIXEL_YC *dst) const {
        kernel(dst, unfiltered.data(), map_a.data(), two_maps ? map_b.data() : nullptr, h, w, w);
    }
};

// A SIMD kernel's picture against its scalar kernel's, once, before any timing.
std::string scalar_disagreement(BlendVariant v, const LevelKernels &kernels, const Frame &frame) {
    if (!v.simd)
        return "";
    std::vector<PIXEL_YC> simd = frame.filtered, scalar = frame.filtered;
    frame.blend(v.in(kernels), v.two_maps(), simd.data());
    frame.blend(v.scalar().in(kernels), v.two_maps(), scalar.data());
    return memcmp(simd.data(), scalar.data(), simd.size() * sizeof(PIXEL_YC)) ? "differs from the scalar kernel" : "";
}

void blend_picture(benchmark::State &state, BlendVariant v, int level) {
    const Frame frame((int)state.range(0), (int)state.range(1));
    const LevelKernels kernels(level);
    const BlendKernel kernel = v.in(kernels);
    // In place, as in the frame: the output of one pass is the filtered input of the next,
    // which keeps every value within the nominal range.
    std::vector<PIXEL_YC> dst = frame.filtered;
    benchsupport::time_checked(
        state, [&] { return scalar_disagreement(v, kernels, frame); },
        [&] {
            frame.blend(kernel, v.two_maps(), dst.data());
            benchmark::DoNotOptimize(dst.data());
        });
    const int64_t pixels = (int64_t)frame.w * frame.h;
    const int64_t bytes = pixels * (3 * (int64_t)sizeof(PIXEL_YC) + (v.two_maps() ? 2 : 1) * (int64_t)sizeof(int16_t));
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}

// The motion display over a whole picture, after the blend, as the frame calls it: the scalar
// variant and the SSE2 one. Bytes per call: the map(s) read and the chroma written (4 of the
// 6 bytes of each pixel).
void overlay_picture(benchmark::State &state, int source, MotionOverlay overlay) {
    const Frame frame((int)state.range(0), (int)state.range(1));
    std::vector<PIXEL_YC> dst = frame.filtered;
    const int16_t *map_b = source ? frame.map_b.data() : nullptr;
    benchsupport::time_checked(
        state, [] { return std::string(); },
        [&] {
            overlay(dst.data(), frame.map_a.data(), map_b, source == 2, frame.h, frame.w, frame.w);
            benchmark::DoNotOptimize(dst.data());
        });
    const int64_t pixels = (int64_t)frame.w * frame.h;
    state.SetBytesProcessed((int64_t)state.iterations() * pixels * (4 + (source ? 2 : 1) * (int64_t)sizeof(int16_t)));
}

const int registered = [] {
    benchsupport::for_each_variant_and_level(testsupport::blend_variants(), [](BlendVariant v, int level) {
        const std::string name =
            std::string("BM_") + v.name() + (v.simd ? std::string("/") + simd_level_name(level) : "");
        benchmark::RegisterBenchmark(name.c_str(), blend_picture, v, level)
            ->Args({benchsupport::SD.w, benchsupport::SD.h})
            ->Args({benchsupport::HD.w, benchsupport::HD.h})
            ->Unit(benchmark::kMicrosecond);
    });
    const char *const sources[3] = {"one_map", "min", "max"};
    for (int source = 0; source < 3; ++source)
        for (int level : {SIMD_LEVEL_SCALAR, SIMD_LEVEL_SSE2}) {
            if (level > simd_level_detect())
                continue;
            VantrelDsp dsp;
            dsp_init(&dsp, level);
            const std::string name = std::string("BM_motion_overlay/") + sources[source] +
                                     (level == SIMD_LEVEL_SCALAR ? "/scalar" : "/sse2");
            benchmark::RegisterBenchmark(name.c_str(), overlay_picture, source, dsp.blend.overlay)
                ->Args({benchsupport::SD.w, benchsupport::SD.h})
                ->Args({benchsupport::HD.w, benchsupport::HD.h})
                ->Unit(benchmark::kMicrosecond);
        }
    return 0;
}();

}  // namespace
