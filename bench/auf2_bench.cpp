// vantrel.auf2's whole video call, as the 64-bit editor makes it: the host's copy of the
// object's picture into the plug-in's buffer, the conversion to YC48, the filter against the
// previous frame from the history, the conversion back and the host's copy of the result, with
// the call's bands on 1, 2 or 4 threads.
// Frames play forward, so every call computes one motion map, as in playback. Beside it, the
// two conversions alone, and the memory of a long run across many effects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "host2/colour.h"
#include "host2/plugin2.h"
#include "tests/auf2/auf2_support.h"

namespace {

constexpr int CLIP_FRAMES = 8;

// The host's side of a call: the object's picture and where the result goes.
struct Object {
    const PIXEL_RGBA *picture = nullptr;
    PIXEL_RGBA *result = nullptr;
    size_t pixels = 0;
};
thread_local Object *current = nullptr;
void get_image(PIXEL_RGBA *buffer) { std::memcpy(buffer, current->picture, current->pixels * 4); }
void set_image(const PIXEL_RGBA *buffer, int, int) { std::memcpy(current->result, buffer, current->pixels * 4); }

// Plays `clip` forward through the plug-in's table for effect `id`, frame numbers from `first`.
struct Player {
    SCENE_INFO scene{1920, 1080, 30000, 1001, 48000};
    OBJECT_INFO object{};
    FILTER_PROC_VIDEO video{&scene, &object, get_image, set_image};
    std::vector<PIXEL_RGBA> result;
    Object host;

    bool draw(int64_t id, int n, const hostsim2::Picture &picture) {
        object.effect_id = id;
        object.id = id;
        object.frame = n;
        object.width = picture.w;
        object.height = picture.h;
        result = picture.pixels;  // the object's picture when the call does not replace it
        host = Object{picture.pixels.data(), result.data(), picture.pixels.size()};
        current = &host;
        const bool ok = GetFilterPluginTable()->func_proc_video(&video);
        current = nullptr;
        return ok;
    }
};

const std::vector<hostsim2::Picture> &clip_of(int w, int h) {
    static std::vector<hostsim2::Picture> clip;
    if (clip.empty() || clip[0].w != w || clip[0].h != h)
        clip = auf2test::moving_clip(CLIP_FRAMES, w, h, 12, 7);
    return clip;
}

enum Preset { DEFAULTS, TAPS_15, SHOW_MOTION, STILL };

void BM_auf2_call(benchmark::State &state, Preset preset) {
    const int w = (int)state.range(0), h = (int)state.range(1), threads = (int)state.range(2);
    plugin2_registry().reset();
    plugin2_registry().set_threads(threads);
    const std::vector<hostsim2::Picture> moving = clip_of(w, h);
    const std::vector<hostsim2::Picture> still(1, moving[0]);
    const std::vector<hostsim2::Picture> &clip = preset == STILL ? still : moving;
    auf2test::Settings s = auf2test::defaults();
    if (preset == TAPS_15)
        s.tap = 6;
    if (preset == SHOW_MOTION)
        s.show = true;
    // The plug-in's records hold the settings, as the editor writes them.
    hostsim2::Editor2Simulator writer(GetFilterPluginTable);
    const int64_t id = auf2test::new_effect_id() + 1000000;
    s.apply(writer, id);
    Player player;
    // The first frames are checked against the 32-bit plug-in; a disagreement gets no figure.
    const std::vector<hostsim2::Picture> expected = auf2test::reference_playback(clip_of(w, h), s);
    writer.draw(id, 0, clip[0]);
    for (int n = 1; n < 3 && preset != STILL; ++n) {
        hostsim2::Picture got;
        writer.draw(id, n, clip[n], &got);
        if (!auf2test::difference(expected[n], got).empty()) {
            state.SkipWithError("the call disagrees with the 32-bit plug-in");
            return;
        }
    }
    int n = 3;
    for (auto _ : state) {
        if (!player.draw(id, n, clip[n % clip.size()])) {
            state.SkipWithError("the call failed");
            break;
        }
        ++n;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    plugin2_registry().set_threads(EffectRegistry::default_threads());
    plugin2_registry().reset();
}

// Threads in all for the call's bands, the editor's calling thread included.
void sizes(benchmark::internal::Benchmark *b) {
    for (benchsupport::Size size : {benchsupport::SD, benchsupport::HD})
        for (int threads : {1, 2, 4})
            b->Args({size.w, size.h, threads});
    b->ArgNames({"w", "h", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_auf2_call, defaults, DEFAULTS)->Apply(sizes);
BENCHMARK_CAPTURE(BM_auf2_call, taps15, TAPS_15)->Apply(sizes);
BENCHMARK_CAPTURE(BM_auf2_call, show_motion, SHOW_MOTION)->Apply(sizes);
BENCHMARK_CAPTURE(BM_auf2_call, still, STILL)->Apply(sizes);

// The conversions alone, per variant: bytes read + written per second.
void BM_auf2_colour(benchmark::State &state, bool back) {
    const ColourKernels *k = state.range(0) ? colour_kernels_avx2() : &colour_kernels_portable();
    if (state.range(0) && (!k || &colour_kernels() != k)) {
        state.SkipWithError("no AVX2 here");
        return;
    }
    const hostsim2::Picture &p = clip_of(benchsupport::HD.w, benchsupport::HD.h)[1];
    const int n = (int)p.pixels.size();
    std::vector<PIXEL_RGBA> rgba = p.pixels;
    std::vector<PIXEL_YC> yc(n), filtered(n);
    k->rgba_to_yc(rgba.data(), yc.data(), n);
    for (int i = 0; i < n; ++i)
        filtered[i] = PIXEL_YC{(int16_t)(yc[i].y + (i & 1)), yc[i].cb, yc[i].cr};
    for (auto _ : state) {
        if (back)
            k->yc_to_rgba(filtered.data(), yc.data(), rgba.data(), n);
        else
            k->rgba_to_yc(rgba.data(), yc.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)n * (back ? 16 : 10));
}
BENCHMARK_CAPTURE(BM_auf2_colour, rgba_to_yc, false)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_auf2_colour, yc_to_rgba, true)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMillisecond);

// 10,000 frames across 100 effects drawn in turn, each playing forward; reports what the
// plug-in holds at most (its own count) and the process's resident memory before and after.
// 1920x1080 only with VANTREL_BENCH_LONG set: every effect then exceeds its share of the cap,
// and the run takes minutes.
void BM_auf2_memory(benchmark::State &state) {
    const int w = (int)state.range(0), h = (int)state.range(1), effects = 100, rounds = 100;
    const std::vector<hostsim2::Picture> &clip = clip_of(w, h);
    plugin2_registry().reset();
    Player player;
    const size_t resident_before = auf2test::resident_bytes();
    size_t held_most = 0, resident_most = 0;
    int alive_most = 0;
    const int64_t base = auf2test::new_effect_id() + 2000000;
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
            for (int e = 0; e < effects; ++e) {
                if (!player.draw(base + e, round, clip[(round + e) % CLIP_FRAMES])) {
                    state.SkipWithError("the call failed");
                    return;
                }
                held_most = std::max(held_most, plugin2_registry().bytes());
                alive_most = std::max(alive_most, plugin2_registry().effects());
                if (e == 0)
                    resident_most = std::max(resident_most, auf2test::resident_bytes());
            }
    state.counters["held_MiB_most"] = held_most / 1048576.0;
    state.counters["effects_alive_most"] = alive_most;
    state.counters["resident_MiB_before"] = resident_before / 1048576.0;
    state.counters["resident_MiB_most"] = resident_most / 1048576.0;
    state.counters["resident_MiB_after"] = auf2test::resident_bytes() / 1048576.0;
    plugin2_registry().reset();
}
// N effects drawn once each per frame, as the editor draws a scene's objects, under the
// plug-in's own caps: how many frames are filtered (a moving picture filtered against its
// previous frame changes; one passed through does not), of those that had a previous frame,
// and the most the plug-in held at once. With one effect at 7680x4320: what one effect holds.
void BM_auf2_effects_in_turn(benchmark::State &state) {
    const int effects = (int)state.range(0), w = (int)state.range(1), h = (int)state.range(2), frames = 3;
    std::vector<hostsim2::Picture> clip = auf2test::moving_clip(frames, w, h, std::max(w / 16, 2), 9);
    plugin2_registry().reset();
    Player player;
    int filtered = 0;
    const int64_t base = auf2test::new_effect_id() + 3000000;
    for (auto _ : state)
        for (int n = 0; n < frames; ++n)
            for (int e = 0; e < effects; ++e) {
                player.draw(base + e, n, clip[n]);
                filtered += n > 0 && std::memcmp(player.result.data(), clip[n].pixels.data(), clip[n].pixels.size() * 4) != 0;
            }
    std::printf("%d effects at %dx%d: %d of %d frames filtered (frames 1 and 2 of each), %.1f MiB held at most\n",
                effects, w, h, filtered, effects * (frames - 1), plugin2_registry().most_bytes() / 1048576.0);
    state.counters["filtered"] = filtered;
    state.counters["with_previous"] = effects * (frames - 1);
    state.counters["held_MiB_most"] = plugin2_registry().most_bytes() / 1048576.0;
    state.counters["pictures_most"] = plugin2_registry().most_frames();
    plugin2_registry().reset();
}
BENCHMARK(BM_auf2_effects_in_turn)
    ->Args({1100, 16, 8})
    ->Args({30, 1920, 1080})
    ->Args({2, 7680, 4320})
    ->Args({1, 7680, 4320})
    ->ArgNames({"effects", "w", "h"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_auf2_memory)->Args({320, 240})->Args({720, 480})->ArgNames({"w", "h"})->Iterations(1)->Unit(benchmark::kSecond);
const bool long_memory = [] {
    if (std::getenv("VANTREL_BENCH_LONG"))
        BENCHMARK(BM_auf2_memory)->Args({1920, 1080})->ArgNames({"w", "h"})->Iterations(1)->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
