// How the blend of one 1080p picture shares out over two threads, with the SIMD blend the
// processor check installs: all rows on one thread; the two-thread frame's split by row
// parity (a second thread takes rows 0, 2, 4, ... while this one takes 1, 3, 5, ...); a
// split into a top and a bottom block of rows; and one thread taking only every other row.
// The picture cycles through six inputs, so that, as in playback, they come from memory
// rather than the cache. Bytes per call as in blend_bench: both images read, the map read,
// one image written, so each figure reads as a fraction of BM_memcpy_image.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "blend/blend.h"
#include "base/simd_level.h"
#include "core/dsp.h"

namespace {

constexpr int INPUTS = 6;

struct Rows {
    int first, count, step;  // rows first, first + step, ... (count of them)
};

struct Picture {
    int w, h;
    std::vector<std::vector<PIXEL_YC>> unfiltered;
    std::vector<PIXEL_YC> filtered;
    std::vector<int16_t> map;
    VantrelDsp dsp;  // the kernels of the widest level, as the processor check installs them

    // The map is a motion-store buffer: the weight plane and the difference plane.
    Picture(int w_, int h_) : w(w_), h(h_), map((size_t)2 * (h + 1) * w) {
        dsp_init(&dsp, simd_level_detect());
        for (int i = 0; i < INPUTS; ++i)
            unfiltered.push_back(benchsupport::random_picture(w, h, w, 10 + i));
        filtered = benchsupport::random_picture(w, h, w, 1);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> weight(0, 4096);
        for (int16_t &m : map)
            m = (int16_t)weight(rng);
    }
    // What the two threads do before the blend: the low-pass of the input into the filtered
    // picture, and the map of the input against the one before.
    void lowpass(int input) { dsp.lowpass.filter[0](filtered.data(), unfiltered[input].data(), h, 0, 0, w, w); }
    void motion(int input) {
        const PIXEL_YC *previous = unfiltered[(input + INPUTS - 1) % INPUTS].data();
        dsp.motion.detect(previous, unfiltered[input].data(), map.data(), h, w, w, 24);
    }
    void blend(int input, Rows rows) {
        const size_t first = (size_t)rows.first * w;
        dsp.blend.single(filtered.data() + first, unfiltered[input].data() + first, map.data() + first, nullptr,
                         rows.count, rows.step * w, w);
    }
};

// A second thread that blends its rows each time it is handed a call number; it spins while
// it waits, as the worker polls, so that no wake-up is timed.
class Helper {
  public:
    explicit Helper(Picture &picture) : picture_(picture), thread_([this] { run(); }) {}
    ~Helper() {
        quit_.store(true);
        posted_.fetch_add(1);
        thread_.join();
    }
    // rows.count < 0: the low-pass instead of a blend.
    void post(int input, Rows rows) {
        input_ = input;
        rows_ = rows;
        posted_.fetch_add(1, std::memory_order_release);
    }
    void wait() const {
        while (done_.load(std::memory_order_acquire) != posted_.load(std::memory_order_relaxed)) {
        }
    }

  private:
    void run() {
        long seen = 0;
        for (;;) {
            long posted;
            while ((posted = posted_.load(std::memory_order_acquire)) == seen) {
            }
            seen = posted;
            if (quit_.load())
                return;
            if (rows_.count < 0)
                picture_.lowpass(input_);
            else
                picture_.blend(input_, rows_);
            done_.store(seen, std::memory_order_release);
        }
    }

    Picture &picture_;
    int input_ = 0;
    Rows rows_{0, 0, 1};
    std::atomic<long> posted_{0}, done_{0};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

enum Split { ONE_THREAD, PARITY, HALVES, EVERY_OTHER_ROW_ALONE, AFTER_WORK_HELPER_TOP, AFTER_WORK_HELPER_BOTTOM };

void BM_blend_split(benchmark::State &state, Split split) {
    Picture picture(benchsupport::HD.w, benchsupport::HD.h);
    const int h = picture.h;
    Helper helper(picture);
    int input = 0;
    for (auto _ : state) {
        input = (input + 1) % INPUTS;
        switch (split) {
        case ONE_THREAD:
            picture.blend(input, {0, h, 1});
            break;
        case PARITY:
            helper.post(input, {0, h / 2 + h % 2, 2});
            picture.blend(input, {1, h / 2, 2});
            helper.wait();
            break;
        case HALVES:
            helper.post(input, {0, h / 2, 1});
            picture.blend(input, {h / 2, h - h / 2, 1});
            helper.wait();
            break;
        case EVERY_OTHER_ROW_ALONE:
            picture.blend(input, {1, h / 2, 2});
            break;
        case AFTER_WORK_HELPER_TOP:
        case AFTER_WORK_HELPER_BOTTOM: {
            helper.post(input, {0, -1, 1});
            picture.motion(input);
            helper.wait();
            const Rows top{0, h / 2 + h % 2, 1}, bottom{h / 2 + h % 2, h / 2, 1};
            const bool helper_top = split == AFTER_WORK_HELPER_TOP;
            const auto start = std::chrono::steady_clock::now();
            helper.post(input, helper_top ? top : bottom);
            picture.blend(input, helper_top ? bottom : top);
            helper.wait();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            break;
        }
        }
        benchmark::ClobberMemory();
    }
    const int64_t image = (int64_t)picture.w * h * (int64_t)sizeof(PIXEL_YC);
    const int64_t rows_done = split == EVERY_OTHER_ROW_ALONE ? h / 2 : h;
    const int64_t bytes = (3 * image + (int64_t)picture.w * h * (int64_t)sizeof(int16_t)) * rows_done / h;
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}

BENCHMARK_CAPTURE(BM_blend_split, one_thread, ONE_THREAD)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_blend_split, parity_two_threads, PARITY)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_blend_split, halves_two_threads, HALVES)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_blend_split, after_work_second_thread_top, AFTER_WORK_HELPER_TOP)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_blend_split, after_work_second_thread_bottom, AFTER_WORK_HELPER_BOTTOM)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_blend_split, odd_rows_one_thread, EVERY_OTHER_ROW_ALONE)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
