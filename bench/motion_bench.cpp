// Both motion kernels at SD and HD, threshold 24, with the stride equal to the width (rows
// without spare columns) and with 16 spare pixels per row; the SIMD kernel once per register
// width the processor offers (motion_detect_simd/mmx, /sse2, /avx2). Bytes per second count
// the two images read once and both map planes written: 16 bytes per pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "base/simd_level.h"

namespace {

constexpr int THRESHOLD = 24;

struct MotionScene {
    int w, h, stride;
    std::vector<PIXEL_YC> current, other;
    std::vector<int16_t> map;

    MotionScene(int w_, int h_, int stride_)
        : w(w_), h(h_), stride(stride_), current(benchsupport::random_picture(w, h, stride, 1)), other(current),
          map(2 * (size_t)(h + 1) * stride) {
        // Mostly still: the neighbouring frame is the current one plus a little noise, with a
        // moving block in the middle, so that weights spread over the whole curve.
        std::mt19937 rng(2);
        std::uniform_int_distribution<int> noise(-12, 12), motion(-600, 600);
        for (int i = 0; i < h; ++i)
            for (int x = 0; x < w; ++x) {
                PIXEL_YC &p = other[(size_t)i * stride + x];
                const bool moving = std::abs(x - w / 2) < w / 6 && std::abs(i - h / 2) < h / 6;
                p.y = (int16_t)(p.y + (moving ? motion(rng) : noise(rng)));
                p.cb = (int16_t)(p.cb + noise(rng));
            }
    }
    void run(MotionKernel kernel) { kernel(other.data(), current.data(), map.data(), h, stride, w, THRESHOLD); }
};


// The SIMD kernel may differ from the scalar one by 2 (1 below 2700) on nominal pictures, and
// must leave the whole buffer exactly as the MMX variant does; empty if it agrees.
std::string simd_disagreement(MotionScene &scene, const testsupport::LevelKernels &kernels) {
    scene.run(kernels.scalar.motion.detect);
    const std::vector<int16_t> scalar = scene.map;
    std::vector<int16_t> mmx(scene.map.size(), 0x5A5A);
    std::fill(scene.map.begin(), scene.map.end(), (int16_t)0x5A5A);
    motion_detect_mmx(scene.other.data(), scene.current.data(), mmx.data(), scene.h, scene.stride, scene.w, THRESHOLD);
    scene.run(kernels.simd.motion.detect);
    if (scene.map != mmx)
        return "SIMD kernel differs from the MMX variant";
    for (int i = 0; i < scene.h; ++i)
        for (int x = 0; x < scene.w; ++x) {
            const int a = scalar[(size_t)i * scene.stride + x], b = scene.map[(size_t)i * scene.stride + x];
            if (std::abs(a - b) > (a < 2700 ? 1 : 2))
                return "SIMD kernel disagrees with the scalar kernel";
        }
    return "";
}

void BM_motion(benchmark::State &state, testsupport::MotionVariant v, int level) {
    const int w = (int)state.range(0), h = (int)state.range(1), stride = w + (int)state.range(2);
    MotionScene scene(w, h, stride);
    const testsupport::LevelKernels kernels(level);
    const MotionKernel kernel = v.in(kernels);
    benchsupport::time_checked(
        state, [&] { return v.simd ? simd_disagreement(scene, kernels) : std::string(); },
        [&] {
            scene.run(kernel);
            benchmark::DoNotOptimize(scene.map.data());
        });
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)w * h *
                            (int64_t)(2 * sizeof(PIXEL_YC) + 2 * sizeof(int16_t)));
}

void sizes(benchmark::internal::Benchmark *b) {
    for (const benchsupport::Size &s : {benchsupport::SD, benchsupport::HD})
        for (int pad : {0, 16})
            b->Args({s.w, s.h, pad});
    b->ArgNames({"w", "h", "pad"})->Unit(benchmark::kMicrosecond);
}

const bool registered = [] {
    const std::vector<testsupport::MotionVariant> variants = {{false}, {true}};
    benchsupport::for_each_variant_and_level(variants, [](testsupport::MotionVariant v, int level) {
        const std::string name =
            std::string("BM_motion/") + v.name() + (v.simd ? std::string("/") + simd_level_name(level) : "");
        benchmark::RegisterBenchmark(name.c_str(), BM_motion, v, level)->Apply(sizes);
    });
    return true;
}();

}  // namespace
