// Whole frames per settings preset, through each way in: the .auf as the host simulator plays
// the editor (one thread and two), and the core's own interface (a plan, then 64-row bands on
// one thread), which must give the simulator's picture before it gets a figure.
//
// The simulator hands the plug-in the clip's own frames and keeps its scratch image, so that
// no copy of an input into a fresh edit image is timed. Frames play forward over frames 1..6
// of an 8-frame clip and wrap: each frame computes its map anew as in playback (with the
// next-frame setting one new map per frame, as the other is the previous frame's), and the
// wrap from 6 to 1 adds one map every sixth frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "bench_support.h"
#include "core/core.h"
#include "core/frame_slices.h"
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
    host.share_input(true);
    host.keep_scratch(true);
    apply(host, preset, threads);
    host.init();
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
        if (!host.process(FIRST_FRAME + i++ % PLAYED_FRAMES)) {
            state.SkipWithError("a frame failed");
            break;
        }
        frame_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - frame_start).count();
        benchmark::ClobberMemory();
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

// The settings of each preset as the core takes them, the editor's defaults otherwise.
FilterSettings core_settings(Preset preset) {
    FilterSettings s;
    s.taps = preset == TAPS_15 ? 15 : 3;
    s.next_frame = s.use_max = preset == NEXT_FRAME_MAX;
    s.show_motion = preset == SHOW_MOTION;
    return s;
}

NeighbourFrame clip_frame(void *clip, int n) {
    const Image *frame = ((hostsim::ClipSource *)clip)->frame(n);
    return frame ? NeighbourFrame{true, frame->pixels.data()} : NeighbourFrame{false, nullptr};
}

// The core's own way in, as an owner without the editor uses it: the frame planned, then its
// bands filtered in turn on one thread and copied out.
struct CoreFrames {
    static constexpr int BAND_ROWS = 64;
    VantrelCore *core = core_create();
    SliceScratch *scratch;
    Image out;
    FilterSettings settings;
    hostsim::ClipSource &clip;

    CoreFrames(hostsim::ClipSource &source, int w, int h, Preset preset)
        : scratch(slice_scratch_create(BAND_ROWS, w)), out(w, h, w), settings(core_settings(preset)), clip(source) {}
    ~CoreFrames() {
        slice_scratch_destroy(scratch);
        core_destroy(core);
    }
    bool filter(int n) {
        const Image &in = clip.frames()[(size_t)n];
        SlicePlan plan;
        if (!core || !scratch ||
            !slices_plan(core, settings, PictureView{in.pixels.data(), in.w, in.h, in.max_w}, n,
                         NeighbourSource{clip_frame, &clip}, &plan))
            return false;
        for (int first = 0; first < in.h; first += BAND_ROWS) {
            const int last = std::min(first + BAND_ROWS, in.h);
            const PIXEL_YC *rows = slices_run(&plan, first, last, scratch);
            if (!rows)
                return false;
            memcpy(&out.at(0, first), rows, (size_t)(last - first) * (size_t)in.max_w * sizeof(PIXEL_YC));
        }
        return true;
    }
};

void BM_core_frame(benchmark::State &state, Preset preset) {
    const int w = (int)state.range(0), h = (int)state.range(1);
    hostsim::ClipSource &clip = clip_of(w, h);
    Image expected;
    if (!reference_frame(preset, 1, clip, 3, &expected)) {
        state.SkipWithError("the simulator's frame failed");
        return;
    }
    {
        CoreFrames first(clip, w, h, preset);
        if (!first.filter(3) || !first.out.same_picture(expected)) {
            state.SkipWithError("the core's bands disagree with the simulator's picture");
            return;
        }
    }
    CoreFrames frames(clip, w, h, preset);
    int i = 0;
    for (auto _ : state) {
        if (!frames.filter(FIRST_FRAME + i++ % PLAYED_FRAMES)) {
            state.SkipWithError("a frame failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void sizes(benchmark::internal::Benchmark *b) {
    for (benchsupport::Size size : {benchsupport::SD, benchsupport::HD})
        b->Args({size.w, size.h});
    b->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_frame, defaults, DEFAULTS)->Apply(sizes_and_threads);
BENCHMARK_CAPTURE(BM_frame, taps15, TAPS_15)->Apply(sizes_and_threads);
BENCHMARK_CAPTURE(BM_frame, next_frame_max, NEXT_FRAME_MAX)->Apply(sizes_and_threads);
BENCHMARK_CAPTURE(BM_frame, show_motion, SHOW_MOTION)->Apply(sizes_and_threads);
BENCHMARK_CAPTURE(BM_core_frame, defaults, DEFAULTS)->Apply(sizes);
BENCHMARK_CAPTURE(BM_core_frame, taps15, TAPS_15)->Apply(sizes);
BENCHMARK_CAPTURE(BM_core_frame, next_frame_max, NEXT_FRAME_MAX)->Apply(sizes);
BENCHMARK_CAPTURE(BM_core_frame, show_motion, SHOW_MOTION)->Apply(sizes);

}  // namespace
