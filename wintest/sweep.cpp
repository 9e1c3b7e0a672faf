/*
 * Builds the synthetic test material and drives one settings combination through it. all_combos
 * enumerates every setting. sweep_clips generates three clips from a seeded generator, so every
 * platform produces the same pixels. run_combo applies a combination's settings to the host, then
 * walks each clip's fixed frame order. It collects one hash per processed frame. Callers must keep
 * the same combo order so that hashes line up call for call.
 */
#include "sweep.h"

#include <algorithm>

#include "crash_report.h"
#include "host/settings.h"

namespace wintest {

namespace {

// Deterministic on every platform (no library distributions).
struct Lcg {
    uint64_t state;
    // The seed is mixed once so that nearby seeds start from unrelated states.
    explicit Lcg(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Returns bits 33 to 63 of the state, 31 bits, as the next value.
        return (uint32_t)(state >> 33);
    }
    // Inclusive range; range(-30, 30) draws from 61 values. high must not be below low.
    int range(int low, int high) { return low + (int)(next() % (uint32_t)(high - low + 1)); }
};

int16_t clamp16(int v) { return (int16_t)std::min(32767, std::max(-32768, v)); }

// Frame f of a clip: a combed background, a bright block that moves right by 3 pixels a
// frame, light noise, and padding columns full of junk that must never reach the picture.
Image make_frame(int w, int h, int stride, int f, uint64_t seed, bool extremes) {
    Image frame(w, h, stride);
    // Each frame gets its own generator from seed and frame index, so a frame's content does not
    // depend on which frames were made before it.
    Lcg rng(seed * 131 + (uint64_t)f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x) {
            PIXEL_YC &p = frame.at(x, y);
            // Padding draws from the same generator, so the picture's noise also depends on the
            // stride.
            if (x >= w) {
                p = PIXEL_YC{(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
                continue;
            }
            // Alternating rows differ by 1400 in luma, the combing pattern.
            int comb = (y & 1) ? 700 : -700;
            // At x=0, y=0 this gives 1800 - 700 = 1100, plus noise in -30..30.
            int luma = 1800 + 40 * x - 25 * y + comb + rng.range(-30, 30);
            int cb = -300 + 20 * y + rng.range(-20, 20);
            int cr = 250 - 15 * x + rng.range(-20, 20);
            // The block's left edge is at 2 in frame 0 and at 11 in frame 3. It spans 9 columns
            // and rows 1 through h/2 (at least row 1). A one-row picture therefore never shows it.
            int left = 3 * f + 2;
            if (x >= left && x < left + 9 && y >= 1 && y < 1 + std::max(1, h / 2)) {
                luma = 3600 + comb / 2;
                cb = 900;
                cr = -1100;
            }
            p = PIXEL_YC{clamp16(luma), clamp16(cb), clamp16(cr)};
        }
    if (extremes) {
        // Values far outside the nominal ranges: differences beyond 16 bits, saturation.
        for (int i = 0; i < std::max(1, w * h / 12); ++i) {
            PIXEL_YC &p = frame.at(rng.range(0, w - 1), rng.range(0, h - 1));
            static const int16_t ends[4] = {32767, -32768, 20000, -20000};
            p = PIXEL_YC{ends[rng.next() % 4], ends[rng.next() % 4], ends[rng.next() % 4]};
        }
    }
    return frame;
}

// extreme_frame of -1 matches no frame, so that clip has no extreme values.
Clip make_clip(int w, int h, int stride, int frames, uint64_t seed, int extreme_frame) {
    std::vector<Image> clip;
    for (int f = 0; f < frames; ++f)
        clip.push_back(make_frame(w, h, stride, f, seed, f == extreme_frame));
    return Clip(std::move(clip));
}

// The order frames are asked for in each clip: the first frame (no previous frame), forward
// steps, the same frame twice, a jump to the last frame (no next frame) and steps back.
const std::vector<std::vector<int>> &sequences() {
    // Indexed by clip. Clip 0 has frames 0..5, clip 1 has 0..2 and clip 2 has 0..1, so every
    // listed index exists in its clip.
    static const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 2, 5, 4, 3},
        {0, 1, 2},
        {1, 0},
    };
    return orders;
}

}  // namespace

std::vector<Combo> all_combos() {
    static const int margins[3][2] = {{0, 0}, {1, 3}, {64, 0}};
    static const int motions[4] = {0, 1, 24, 256};
    std::vector<Combo> combos;
    // 32 check patterns x 4 motions x 3 margin pairs x 7 taps = 2688 combinations, with tap
    // varying fastest.
    for (int checks = 0; checks < 32; ++checks)
        for (int motion : motions)
            for (const auto &margin : margins)
                for (int tap = 0; tap <= 6; ++tap)
                    combos.push_back(Combo{tap, margin[0], margin[1], motion, checks});
    return combos;
}

std::string describe(const Combo &combo) {
    // Names are listed in bit order, so bit i of checks is reported under names[i].
    static const char *names[5] = {"simd", "show", "next", "max", "mt"};
    std::string text = "tap=" + std::to_string(combo.tap) + " top=" + std::to_string(combo.top) +
                       " bottom=" + std::to_string(combo.bottom) + " motion=" + std::to_string(combo.motion);
    for (int i = 0; i < 5; ++i)
        text += std::string(" ") + names[i] + "=" + std::to_string((combo.checks >> i) & 1);
    return text;
}

std::vector<Clip> sweep_clips() {
    return {
        make_clip(37, 13, 40, 6, 1, 3),
        make_clip(19, 5, 19, 3, 2, 2),
        make_clip(3, 1, 3, 2, 3, -1),
    };
}

// Each combination yields 7 + 3 + 2 = 12 hashes with the clips above.
ComboResult run_combo(Host &host, std::vector<Clip> &clips, const Combo &combo) {
    // All settings are applied before any frame is processed, so every hash reflects the full
    // combination.
    host.change_track(TRACK_TAP, combo.tap);
    host.change_track(TRACK_TOP, combo.top);
    host.change_track(TRACK_BOTTOM, combo.bottom);
    host.change_track(TRACK_MOTION, combo.motion);
    for (int i = 0; i < CHECK_COUNT; ++i)
        host.change_check(i, (combo.checks >> i) & 1);
    ComboResult result{combo, {}};
    // Stops at whichever list is shorter, clips or frame orders.
    for (size_t c = 0; c < clips.size() && c < sequences().size(); ++c) {
        host.set_source(&clips[c]);
        for (int n : sequences()[c])
            if (n < clips[c].frame_count()) {
                std::string activity = describe(combo) + ", clip " + std::to_string(c) + " (" +
                                       std::to_string(clips[c].frames()[0].w) + "x" +
                                       std::to_string(clips[c].frames()[0].h) + ", stride " +
                                       std::to_string(clips[c].frames()[0].max_w) + "), frame " +
                                       std::to_string(n);
                // Records a readable description of the call about to run, for crash reporting.
                set_activity(activity.c_str());
                host.process(n);
                result.hashes.push_back(host.last_hash());
            }
    }
    // Leaves the host with no source, so the next combination starts from the same state.
    host.set_source(nullptr);
    return result;
}

}  // namespace wintest
