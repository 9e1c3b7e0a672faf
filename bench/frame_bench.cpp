// Whole frames through filter_proc, per settings preset, with one thread and with two.
//
// The plug-in is driven through the host simulator's record and services, but func_proc is
// called directly on the clip's own frames, so that the simulator's copy of each input
// into a fresh edit image is not timed. Frames play forward over frames 1..6 of an 8-frame
// clip and wrap: each frame computes its map anew as in playback (with the next-frame
// setting one new map per frame, as the other is the previous frame's), and the wrap from 6
// to 1 adds one map every sixth frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "bench_support.h"
#include "host/aviutl_filter.h"
#include "host/settings.h"
#include "simulator/host_simulator.h"

namespace {

using hostsim::HostSimulator;
using hostsim::Image;

constexpr int CLIP_FRAMES = 8;
constexpr int FIRST_FRAME = 1, PLAYED_FRAMES = 6;

// A textured background with a block that moves 12 pixels a frame and whose odd rows (the
// other field) lag 6 pixels behind: the combing this filter removes.
Image moving_frame(const std::vector<PIXEL_YC> &texture, int w, int h, int t) {
    Image image(w, h, w);
    const int bw = w / 4, bh = h / 3, by = h / 3;
    for (int y = 0; y < h; ++y) {
        const int bx = 12 * t - ((y & 1) ? 6 : 0) + w / 8;
        for (int x = 0; x < w; ++x) {
            PIXEL_YC p = texture[(size_t)y * w + x];
            p.y = (int16_t)((p.y >> 2) + 256 * x / w * 8);  // gradient with fine texture
            if (y >= by && y < by + bh && x >= bx && x < bx + bw)
                p = PIXEL_YC{(int16_t)(3600 - (p.y >> 3)), (int16_t)(-900 + (x & 31)),
                             (int16_t)(700 - (y & 31))};
            image.at(x, y) = p;
        }
    }
    return image;
}

hostsim::ClipSource &clip_of(int w, int h) {
    static std::map<std::pair<int, int>, std::unique_ptr<hostsim::ClipSource>> clips;
    std::unique_ptr<hostsim::ClipSource> &clip = clips[{w, h}];
    if (!clip) {
        std::vector<PIXEL_YC> texture = benchsupport::random_picture(w, h, w, 7);
        std::vector<Image> frames;
        for (int t = 0; t < CLIP_FRAMES; ++t)
            frames.push_back(moving_frame(texture, w, h, t));
        clip = std::make_unique<hostsim::ClipSource>(std::move(frames));
    }
    return *clip;
}

enum Preset { DEFAULTS, TAPS_15, NEXT_FRAME_MAX, SHOW_MOTION };

void apply(HostSimulator &host, Preset preset, int threads) {
    if (preset == TAPS_15)
        host.set_track(TRACK_TAP, 6, false);
    if (preset == NEXT_FRAME_MAX) {
        host.set_check(CHECK_NEXT_FRAME, 1, false);
        host.set_check(CHECK_MAX, 1, false);
    }
    if (preset == SHOW_MOTION)
        host.set_check(CHECK_SHOW_MOTION, 1, false);
    host.set_check(CHECK_MULTITHREAD, threads == 2 ? 1 : 0, false);
}

// One frame through the simulator with the given thread count, from an empty map cache.
bool reference_frame(Preset preset, int threads, hostsim::ClipSource &clip, int n, Image *out) {
    HostSimulator host(GetFilterTable);
    host.set_source(&clip);
    apply(host, preset, threads);
    host.init();
    bool ok = host.process(n, out) == TRUE;
    host.exit();
    return ok;
}

void BM_frame(benchmark::State &state, Preset preset) {
    const int w = (int)state.range(0), h = (int)state.range(1), threads = (int)state.range(2);
    hostsim::ClipSource &clip = clip_of(w, h);

    // Two threads must give the one-thread picture before they get a figure.
    Image one, two;
    if (!reference_frame(preset, 1, clip, 3, &one)) {
        state.SkipWithError("a frame failed");
        return;
    }
    if (threads == 2 && (!reference_frame(preset, 2, clip, 3, &two) || !one.same_picture(two))) {
        state.SkipWithError("two threads disagree with one");
        return;
    }

    HostSimulator host(GetFilterTable);
    host.set_source(&clip);
    apply(host, preset, threads);
    host.init();
    FILTER *fp = host.filter();
    std::vector<PIXEL_YC> temp((size_t)w * h);
    FILTER_PROC_INFO info{};
    // A second yardstick beside BM_memcpy_image (a copy repeated on the same two images, so
    // from the cache): one copy of one image every eighth frame, outside the benchmark's own
    // timing, from and into memory the frames have just pushed out of the cache, as the
    // frames' own inputs are. x_cold_memcpy = frame time / that copy.
    std::vector<PIXEL_YC> copy_from = benchsupport::random_picture(w, h, w, 5), copy_to(copy_from.size());
    double frame_seconds = 0, copy_seconds = 0;
    long copies = 0;
    int i = 0;
    for (auto _ : state) {
        if (i % 8 == 7) {
            state.PauseTiming();
            const auto start = std::chrono::steady_clock::now();
            memcpy(copy_to.data(), copy_from.data(), copy_from.size() * sizeof(PIXEL_YC));
            benchmark::ClobberMemory();
            copy_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++copies;
            state.ResumeTiming();
        }
        const auto frame_start = std::chrono::steady_clock::now();
        const int n = FIRST_FRAME + i++ % PLAYED_FRAMES;
        info.ycp_edit = clip.frames()[n].pixels.data();
        info.ycp_temp = temp.data();
        info.w = info.org_w = w;
        info.h = info.max_h = info.org_h = h;
        info.max_w = w;
        info.frame = n;
        info.frame_n = CLIP_FRAMES;
        info.editp = &host;
        info.yc_size = (int)sizeof(PIXEL_YC);
        info.line_size = w * (int)sizeof(PIXEL_YC);
        if (!fp->func_proc(fp, &info)) {
            state.SkipWithError("filter_proc failed");
            break;
        }
        frame_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - frame_start).count();
        benchmark::DoNotOptimize(info.ycp_edit);
        host.clear_log();
    }
    host.exit();
    state.SetItemsProcessed(state.iterations());  // frames per second
    if (copies > 0 && state.iterations() > 0) {
        const double copy = copy_seconds / (double)copies;
        state.counters["cold_memcpy_us"] = copy * 1e6;
        state.counters["x_cold_memcpy"] = frame_seconds / (double)state.iterations() / copy;
    }
}

void sizes_and_threads(benchmark::internal::Benchmark *b) {
    for (benchsupport::Size size : {benchsupport::SD, benchsupport::HD})
        for (int threads : {1, 2})
            b->Args({size.w, size.h, threads});
    b->ArgNames({"w", "h", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_frame, defaults, DEFAULTS)->Apply(sizes_and_threads);
BENCHMARK_CAPTURE(BM_frame, taps15, TAPS_15)->Apply(sizes_and_threads);
BENCHMARK_CAPTURE(BM_frame, next_frame_max, NEXT_FRAME_MAX)->Apply(sizes_and_threads);
BENCHMARK_CAPTURE(BM_frame, show_motion, SHOW_MOTION)->Apply(sizes_and_threads);

}  // namespace
