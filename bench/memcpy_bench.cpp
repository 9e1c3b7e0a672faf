// The copy of one image: the yardstick every kernel figure is read against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench_support.h"

namespace benchsupport {

// Fills only the first w pixels of each of h rows, from a Mersenne Twister seeded with seed, so
// one seed always gives one picture; luma lies in 0..4096, chroma in -2048..2048.
std::vector<PIXEL_YC> random_picture(int w, int h, int stride, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> luma(0, 4096), chroma(-2048, 2048);
    std::vector<PIXEL_YC> picture((size_t)h * stride);
    // A braced list evaluates left to right, so each pixel draws y, then cb, then cr.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture[(size_t)y * stride + x] = {(int16_t)luma(rng), (int16_t)chroma(rng), (int16_t)chroma(rng)};
    return picture;
}

}  // namespace benchsupport

namespace {

void BM_memcpy_image(benchmark::State &state) {
    const int w = (int)state.range(0), h = (int)state.range(1);
    std::vector<PIXEL_YC> src = benchsupport::random_picture(w, h, w, 1), dst(src.size());
    const size_t bytes = src.size() * sizeof(PIXEL_YC);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Each iteration reads src and writes dst once, 2*bytes: the copy the kernel figures are read
    // against.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(2 * bytes));
}
BENCHMARK(BM_memcpy_image)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace
