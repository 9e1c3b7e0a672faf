// Every low-pass kernel on a nominal picture, SD and HD, no margins; the SIMD kernels
// once per register width the processor offers (lowpass7_simd/mmx, /sse2, /avx2). Bytes per
// second count the picture read once and written once, as BM_memcpy_image does, so each
// figure reads as a fraction of the copy. SIMD kernels are checked against their scalar kernel
// before they are timed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "base/simd_level.h"

namespace {

using testsupport::LowpassVariant;

void run_slot(benchmark::State &state, LowpassVariant v, int level, benchsupport::Size size) {
    const int w = size.w, h = size.h;
    const testsupport::LevelKernels kernels(level);
    const LowpassKernel kernel = v.in(kernels);
    const std::vector<PIXEL_YC> src = benchsupport::random_picture(w, h, w, 1);
    std::vector<PIXEL_YC> dst(src.size());
    auto check = [&]() -> std::string {
        if (!v.simd)
            return "";
        std::vector<PIXEL_YC> expected(src.size());
        v.scalar().in(kernels)(expected.data(), src.data(), h, 0, 0, w, w);
        kernel(dst.data(), src.data(), h, 0, 0, w, w);
        for (size_t i = 0; i < dst.size(); ++i)
            if (dst[i].y != expected[i].y || dst[i].cb != expected[i].cb || dst[i].cr != expected[i].cr)
                return "differs from " + v.scalar().name() + " at pixel " + std::to_string(i);
        return "";
    };
    benchsupport::time_checked(state, check, [&] {
        kernel(dst.data(), src.data(), h, 0, 0, w, w);
        benchmark::DoNotOptimize(dst.data());
    });
    const int64_t bytes = (int64_t)src.size() * (int64_t)sizeof(PIXEL_YC);
    state.SetBytesProcessed((int64_t)state.iterations() * 2 * bytes);
}

const bool registered = [] {
    benchsupport::for_each_variant_and_level(testsupport::lowpass_variants(), [](LowpassVariant v, int level) {
        for (benchsupport::Size size : {benchsupport::SD, benchsupport::HD}) {
            const std::string name = "BM_" + v.name() + (v.simd ? std::string("/") + simd_level_name(level) : "") +
                                     "/" + std::to_string(size.w) + "x" + std::to_string(size.h);
            benchmark::RegisterBenchmark(name.c_str(), run_slot, v, level, size)->Unit(benchmark::kMicrosecond);
        }
    });
    return true;
}();

}  // namespace
