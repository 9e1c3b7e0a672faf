// Recorded outputs: hashes of whole frames over a table of settings and of every kernel slot's
// output, taken from a build known to be right, at every register width the processor offers.
// Every width must give these same bytes, so a change anywhere that alters a picture, however
// slightly, fails here. Set VANTREL_PRINT_HASHES=1 to print the hashes the build gives.
//
// The SIMD motion kernel takes the processor's reciprocal estimate, which differs between
// processor makers: where the fingerprint of the estimate differs from the recording's, the
// cases that run it are skipped.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blend/blend.h"
#include "blend/motion_overlay.h"
#include "base/aviutl_filter.h"
#include "lowpass/lowpass.h"
#include "motion/motion_kernel.h"
#include "base/settings.h"
#include "base/simd_level.h"
#include "pipeline/kernel_tables.h"
#include "simulator/host_simulator.h"
#include "tests/support/clips.h"
#include "tests/support/guarded.h"
#include "tests/support/levels.h"
#include "tests/support/rcp_fingerprint.h"

namespace {

using hostsim::HostSimulator;
using hostsim::Image;

// Fingerprint of the processor's reciprocal estimate on the machine that recorded the hashes
// below; it is only compared for equality with what testsupport::rcp_fingerprint() reports here.
const char RECORDED_RCP[] = "ee2f6fff177f8c7c";

// When this is false, the hashes that depend on the SIMD motion kernel are marked skipped instead
// of being compared, while every other case is still checked.
bool same_estimate() { return testsupport::rcp_fingerprint() == RECORDED_RCP; }
// Only the variable's presence is checked, so any value, even 0, turns printing on.
bool printing() { return std::getenv("VANTREL_PRINT_HASHES") != nullptr; }

using testsupport::available_levels;
using testsupport::LevelGuard;

// Hashes are appended in the order the loops visit cases, so that order is the case numbering the
// recorded tables must follow.
void record(std::vector<uint64_t> &hashes, uint64_t hash) { hashes.push_back(hash); }

// Expects skip to hold one flag per entry of got, pushed alongside each record call. Printing
// comes first, so the hashes appear even when the count check below fails.
void compare(const char *what, const std::vector<uint64_t> &got, const uint64_t *recorded,
             size_t recorded_count, const std::vector<bool> &skip, int level) {
    if (printing()) {
        std::printf("%s (%s):\n", what, simd_level_name(level));
        for (size_t i = 0; i < got.size(); ++i)
            std::printf("    0x%016" PRIx64 "ull,%s", got[i], i % 3 == 2 ? "\n" : "");
        std::printf("\n");
    }
    // A size mismatch ends this helper before recorded is indexed past its end; the calling test
    // goes on with its next level.
    ASSERT_EQ(got.size(), recorded_count) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        // Skipped cases are still printed and still counted, so indices stay aligned with the
        // recorded table.
        if (skip[i])
            continue;
        EXPECT_EQ(got[i], recorded[i]) << what << " case " << i << " at " << simd_level_name(level);
    }
}

// ---- whole frames ----

struct FrameSetting {
    // Values for the filter's tracks, set through the host below.
    int tap, top, bottom, motion;
    // Values for the filter's check boxes.
    int simd, show, next, max, multithread;
};

// The order of this list fixes the index of every entry in FRAME_HASHES: 3 taps × 2 simd × 3
// pairings × 2 multithread gives 36 entries, then 3 single settings, then 6 motion cases, 45 in
// all.
std::vector<FrameSetting> frame_settings() {
    std::vector<FrameSetting> list;
    // With multithread innermost, neighbours differ only in threading; the recorded table holds
    // equal pairs for these first 36 entries. Pairing 0 gives next=0, max=0; pairing 1 gives
    // next=1, max=0; pairing 2 gives next=1, max=1. Show alternates with (tap + pair) % 2, e.g.
    // tap 2, pair 1 gives show=1.
    for (int tap : {0, 2, 6})
        for (int simd = 0; simd <= 1; ++simd)
            for (int pair = 0; pair < 3; ++pair)  // one map, two by minimum, two by maximum
                for (int mt = 0; mt <= 1; ++mt)
                    list.push_back({tap, 0, 0, 24, simd, (tap + pair) % 2, pair > 0, pair == 2, mt});
    // Single settings with nonzero top and bottom margins, including one of 64 rows on each side
    // in turn.
    list.push_back({3, 5, 3, 24, 1, 0, 0, 0, 0});
    list.push_back({1, 64, 0, 24, 1, 1, 1, 1, 1});
    list.push_back({4, 2, 64, 7, 0, 0, 1, 0, 0});
    // Motion values 0, 1 and 256, each with SIMD off and on.
    for (int motion : {0, 1, 256})
        for (int simd = 0; simd <= 1; ++simd)
            list.push_back({5, 1, 2, motion, simd, 1, 1, 0, 1});
    return list;
}

// One hash per entry of frame_settings(), in the same order.
const uint64_t FRAME_HASHES[] = {
    0xf6462df15ec70020ull, 0xf6462df15ec70020ull, 0x13a4ebae5e4d27bfull,
    0x13a4ebae5e4d27bfull, 0xedbf0591d27c8362ull, 0xedbf0591d27c8362ull,
    0x027a72103deea0f9ull, 0x027a72103deea0f9ull, 0x13a4ebae5e4d27bfull,
    0x13a4ebae5e4d27bfull, 0x52dc64dcef9900d0ull, 0x52dc64dcef9900d0ull,
    0xad664e87e9531083ull, 0xad664e87e9531083ull, 0x4d0f77d7604f1ee7ull,
    0x4d0f77d7604f1ee7ull, 0xe723d247a30dc885ull, 0xe723d247a30dc885ull,
    0xad664e87e9531083ull, 0xad664e87e9531083ull, 0x4d0f77d7604f1ee7ull,
    0x4d0f77d7604f1ee7ull, 0xe723d247a30dc885ull, 0xe723d247a30dc885ull,
    0x5b37ceec9ad6488dull, 0x5b37ceec9ad6488dull, 0x3f674e28f20e03f0ull,
    0x3f674e28f20e03f0ull, 0x4b6e8c913856d1f9ull, 0x4b6e8c913856d1f9ull,
    0x5b37ceec9ad6488dull, 0x5b37ceec9ad6488dull, 0x3f674e28f20e03f0ull,
    0x3f674e28f20e03f0ull, 0x4b6e8c913856d1f9ull, 0x4b6e8c913856d1f9ull,
    0x89c16b53f2521e3cull, 0xf334c4e77c63d568ull, 0x5d51b8c9f8590253ull,
    0x16c79710f6078761ull, 0x16c79710f6078761ull, 0xb343caaa5adb6fb4ull,
    0xb343caaa5adb6fb4ull, 0xa9b0f7b4c728a9d3ull, 0x8744bfa4df075aacull,
};

TEST(RecordedOutput, WholeFramesOverATableOfSettings) {
    const bool estimate = same_estimate();
    const std::vector<FrameSetting> settings = frame_settings();
    // One clip serves every setting and every level, so only the settings and the register width
    // vary.
    hostsim::ClipSource clip(testsupport::moving_square_clip(4, 45, 22, 48, 9, 3, 77));
    LevelGuard guard;
    for (int level : available_levels()) {
        std::vector<uint64_t> hashes;
        std::vector<bool> skip;
        for (const FrameSetting &s : settings) {
            HostSimulator host(GetFilterTable);
            host.set_source(&clip);
            host.init();
            // The level is installed for each new host after init and before any track is set or
            // frame processed.
            ASSERT_TRUE(guard.install(level));
            host.set_track(TRACK_TAP, s.tap);
            host.set_track(TRACK_TOP, s.top);
            host.set_track(TRACK_BOTTOM, s.bottom);
            host.set_track(TRACK_MOTION, s.motion);
            host.set_check(CHECK_SIMD, s.simd);
            host.set_check(CHECK_SHOW_MOTION, s.show);
            host.set_check(CHECK_NEXT_FRAME, s.next);
            host.set_check(CHECK_MAX, s.max);
            host.set_check(CHECK_MULTITHREAD, s.multithread);
            uint64_t hash = 0;
            // The hash chains over four frames and, within each, over rows in order, so a change
            // in any frame or any row changes the result.
            for (int frame = 0; frame < 4; ++frame) {
                Image out;
                ASSERT_EQ(host.process(frame, &out), TRUE);
                for (int y = 0; y < out.h; ++y)
                    hash = hash * 31 + testsupport::hash_bytes(&out.at(0, y), sizeof(PIXEL_YC) * out.w);
            }
            record(hashes, hash);
            // Skipped only when the estimate differs, SIMD is checked and motion is above zero.
            skip.push_back(!estimate && s.simd && s.motion > 0);
        }
        // The table size is derived with sizeof, so adding an entry needs no separate count.
        compare("frames", hashes, FRAME_HASHES, sizeof FRAME_HASHES / sizeof FRAME_HASHES[0], skip, level);
    }
}

// ---- kernels ----

// Random images of nominal or full 16-bit values, odd width and padded stride.
constexpr int W = 37, H = 13, STRIDE = 41;

// The same seed always gives the same image. Full range truncates rng.next() to 16 bits for each
// component; nominal takes y from rng.range(0, 4096) and cb, cr from rng.range(-2048, 2048).
std::vector<PIXEL_YC> random_image(uint64_t seed, bool full) {
    testsupport::Rng rng(seed);
    std::vector<PIXEL_YC> image((size_t)H * STRIDE);
    for (PIXEL_YC &p : image) {
        if (full) {
            p.y = (int16_t)rng.next();
            p.cb = (int16_t)rng.next();
            p.cr = (int16_t)rng.next();
        } else {
            p.y = (int16_t)rng.range(0, 4096);
            p.cb = (int16_t)rng.range(-2048, 2048);
            p.cr = (int16_t)rng.range(-2048, 2048);
        }
    }
    return image;
}

// Maps use the same two ranges: any 16-bit value, or rng.range(0, 4096).
std::vector<int16_t> random_map(uint64_t seed, bool full) {
    testsupport::Rng rng(seed);
    std::vector<int16_t> map((size_t)H * STRIDE);
    for (int16_t &m : map)
        m = full ? (int16_t)rng.next() : (int16_t)rng.range(0, 4096);
    return map;
}

uint64_t hash_of(const void *data, size_t bytes) { return testsupport::hash_bytes(data, bytes); }

// 86 entries, 43 per range pass: 14 low-pass slots × 2 margins, 2 motion slots × 3 thresholds, 6
// blend slots and 3 overlay modes.
const uint64_t KERNEL_HASHES[] = {
    0x17b774c0dcdd3028ull, 0x45a2a67e2b951e1dull, 0xf40ac6db971ee6e3ull,
    0x3f7e2ea4ea1db32dull, 0x71057f3d781336b5ull, 0x9cda92656087f5feull,
    0x3db448fdc4646082ull, 0xe2976ba2ca3a714eull, 0xcc132bccd08ff12bull,
    0xe603665375400f11ull, 0x12b226c07ee240aaull, 0xe5c5a62c42d3bf8bull,
    0x19a31dcbe87933c7ull, 0x90e506ecf6e1cea2ull, 0x17b774c0dcdd3028ull,
    0x45a2a67e2b951e1dull, 0xf40ac6db971ee6e3ull, 0x3f7e2ea4ea1db32dull,
    0x71057f3d781336b5ull, 0x9cda92656087f5feull, 0x3db448fdc4646082ull,
    0xe2976ba2ca3a714eull, 0xcc132bccd08ff12bull, 0xe603665375400f11ull,
    0x12b226c07ee240aaull, 0xe5c5a62c42d3bf8bull, 0x19a31dcbe87933c7ull,
    0x90e506ecf6e1cea2ull, 0xa65a5f207ab75bfeull, 0xa65a5f207ab75bfeull,
    0x9b47767b14d0510cull, 0x9bbe6bb0c7faea86ull, 0x9bbe6bb0c7faea86ull,
    0x0e09e715662a273dull, 0x2eae4d288934c441ull, 0x841caeff0ffab25full,
    0x4cde88acf416e4c7ull, 0x2eae4d288934c441ull, 0x841caeff0ffab25full,
    0x4cde88acf416e4c7ull, 0x6d894e0e007ee537ull, 0xb84160254bb53c5dull,
    0x3933c59973244f30ull, 0xa3f9094c5831fff3ull, 0x84e4414d3c421088ull,
    0x586992c0f2da8b50ull, 0x6f29ed971329ab73ull, 0xade845cfcf85892aull,
    0x0c19e26b7d7cf2d8ull, 0x6255475c9e61e64dull, 0xae26f5112e170437ull,
    0x884a306a8b3dd76cull, 0x11e78c3ba522415full, 0x890be42a6673ad44ull,
    0x54b24e8f4a7f688cull, 0x82f8136df6fa4af5ull, 0x2f3e6c08bb70b5a8ull,
    0x2b626139f04433c7ull, 0xda41fea6ff02d810ull, 0x5fcb22d2c067c4dbull,
    0xaa057d66a89485ccull, 0xca030da277545b51ull, 0x3c3011e1738cd3f7ull,
    0x87ae5c8f1cfa6098ull, 0xaedfaa2f8efbd998ull, 0x65087389589f1961ull,
    0xcc2a6855af444f65ull, 0x6af165ab9f0a101aull, 0xa0fe4eaaab08e768ull,
    0xd87c563ee53c3e36ull, 0x5c711272dd09a372ull, 0xab06e1d4fd4e6715ull,
    0xab06e1d4fd4e6715ull, 0xab06e1d4fd4e6715ull, 0xb21edac255292fffull,
    0xb21edac255292fffull, 0xb21edac255292fffull, 0x07a0592335a9acb1ull,
    0x113c797cf6756374ull, 0x71b3168f8bf0af63ull, 0xf71d603a904019f3ull,
    0x03555a6b4464ad0bull, 0xbcc2526a9b7ee248ull, 0x2e1c0085b1bf7328ull,
    0x0fb23d4542b80081ull, 0xcfc3124c53316cdeull,
};

// Here the level is installed once per level, and all kernels are then taken from
// testsupport::tables().
TEST(RecordedOutput, EveryKernelSlotOnRandomImages) {
    const bool estimate = same_estimate();
    LevelGuard guard;
    for (int level : available_levels()) {
        ASSERT_TRUE(guard.install(level));
        std::vector<uint64_t> hashes;
        std::vector<bool> skip;
        for (int full = 0; full <= 1; ++full) {
            // Seeds are offset by full, so the nominal and full passes hash different images.
            const std::vector<PIXEL_YC> a = random_image(11 + full, full), b = random_image(23 + full, full);
            const std::vector<int16_t> map_a = random_map(31 + full, full), map_b = random_map(37 + full, full);
            for (int slot = 0; slot < 14; ++slot)
                for (int margins = 0; margins <= 1; ++margins) {
                    // Prefilled with a fixed pattern, so pixels the kernel does not write still
                    // enter the hash at known values.
                    std::vector<PIXEL_YC> dst((size_t)H * STRIDE, PIXEL_YC{0x5A5A, -0x1234, 0x7777});
                    // Margins 0 gives top=0, bottom=0; margins 1 gives top=3, bottom=2.
                    testsupport::tables().lowpass_kernels[slot](dst.data(), a.data(), H, 3 * margins, 2 * margins, STRIDE, W);
                    record(hashes, hash_of(dst.data(), dst.size() * sizeof(PIXEL_YC)));
                    skip.push_back(false);
                }
            for (int slot = 0; slot < 2; ++slot)
                for (int threshold : {1, 24, 256}) {
                    // Filled with 0x3C3C for the same reason as the image prefill; the map has 2 ×
                    // (H + 1) rows of STRIDE entries.
                    std::vector<int16_t> map((size_t)2 * (H + 1) * STRIDE, 0x3C3C);
                    testsupport::tables().motion_kernels[slot](a.data(), b.data(), map.data(), H, STRIDE, W, threshold);
                    record(hashes, hash_of(map.data(), map.size() * sizeof(int16_t)));
                    // Only slot 1 is skipped when the estimate differs; slot 0 is always compared.
                    skip.push_back(!estimate && slot == 1);
                }
            for (int slot = 0; slot < 6; ++slot) {
                // The blend writes into a copy of a, so a stays unchanged for the later cases.
                std::vector<PIXEL_YC> dst = a;
                testsupport::tables().blend_kernels[slot](dst.data(), b.data(), map_a.data(), map_b.data(), H, STRIDE, W);
                record(hashes, hash_of(dst.data(), dst.size() * sizeof(PIXEL_YC)));
                skip.push_back(false);
            }
            for (int maps = 0; maps < 3; ++maps) {
                std::vector<PIXEL_YC> dst = a;
                // Mode 0 passes no second map and false; mode 1 passes map_b and false; mode 2
                // passes map_b and true.
                testsupport::tables().motion_overlay(dst.data(), map_a.data(), maps ? map_b.data() : nullptr, maps == 2, H, STRIDE, W);
                record(hashes, hash_of(dst.data(), dst.size() * sizeof(PIXEL_YC)));
                skip.push_back(false);
            }
        }
        // Each level is checked against the same table.
        compare("kernels", hashes, KERNEL_HASHES, sizeof KERNEL_HASHES / sizeof KERNEL_HASHES[0], skip, level);
    }
}

}  // namespace
