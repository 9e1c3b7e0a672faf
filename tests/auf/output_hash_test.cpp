// Recorded outputs: hashes of whole frames over a table of settings and of every kernel slot's
// output, taken from a build known to be right, at every register width the processor offers.
// Every width must give these same bytes, so a change anywhere that alters a picture, however
// slightly, fails here. Each hash is keyed by the settings or kernel it was taken with, so a
// failure names its case, and a case added or removed leaves the others' recordings as they
// are. Set VANTREL_PRINT_HASHES=1 to print the hashes the build gives, as table entries.
//
// The SIMD motion kernel takes the processor's reciprocal estimate, which differs between
// processor makers: where the fingerprint of the estimate differs from the recording's, the
// cases that run it are skipped.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "blend/blend.h"
#include "blend/motion_overlay.h"
#include "host/aviutl_filter.h"
#include "lowpass/lowpass.h"
#include "motion/motion_kernel.h"
#include "host/settings.h"
#include "base/simd_level.h"
#include "core/kernel_tables.h"
#include "simulator/host_simulator.h"
#include "tests/support/clips.h"
#include "tests/support/guarded.h"
#include "tests/support/levels.h"
#include "tests/support/rcp_fingerprint.h"

namespace {

using hostsim::HostSimulator;
using hostsim::Image;

// Fingerprint of the reciprocal estimate on the processor the recordings were taken on. It is
// compared as a string with this processor's fingerprint.
const char RECORDED_RCP[] = "ee2f6fff177f8c7c";

// When this is false, the cases that run the SIMD motion kernel still need a recording, but their
// hash is not compared.
bool same_estimate() { return testsupport::rcp_fingerprint() == RECORDED_RCP; }
// Only the variable's presence is tested, so any value, even 0, turns printing on.
bool printing() { return std::getenv("VANTREL_PRINT_HASHES") != nullptr; }

using testsupport::available_levels;
using testsupport::LevelKernels;
using testsupport::PluginLevel;

// A recorded hash and the settings it was taken with, as a failure names them.
struct Recorded {
    const char *key;
    uint64_t hash;
};

// What one level gave: each case's key and hash, and whether the recording can speak for it.
struct Outcome {
    // The case key as built by the test, matched against Recorded::key.
    std::string key;
    uint64_t hash;
    // True when this processor's estimate differs and the case runs the SIMD motion kernel.
    bool skip;
};

// Formats 0x plus 16 hex digits, 18 characters, which fits in 24. Hashes are compared as these
// strings so a failure shows them in the same form as the table.
std::string hex(uint64_t hash) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, hash);
    return text;
}

// Every case must have a recording and every recording a case; each key once.
void compare(const char *what, const std::vector<Outcome> &got, const Recorded *recorded, size_t recorded_count,
             int level) {
    // Prints before any check, in the exact form of a table line, so a new build's output can be
    // pasted into the arrays.
    if (printing()) {
        std::printf("%s (%s):\n", what, simd_level_name(level));
        for (const Outcome &o : got)
            std::printf("    {\"%s\", 0x%016" PRIx64 "ull},\n", o.key.c_str(), o.hash);
    }
    // An emplace that returns false means the key was already present, which reports a duplicate
    // recording.
    std::map<std::string, uint64_t> table;
    for (size_t i = 0; i < recorded_count; ++i) {
        EXPECT_TRUE(table.emplace(recorded[i].key, recorded[i].hash).second)
            << what << ": recorded twice: " << recorded[i].key;
    }
    // Tracks the keys run, to report a case run twice and afterwards any recording no case
    // reached.
    std::set<std::string> seen;
    for (const Outcome &o : got) {
        EXPECT_TRUE(seen.insert(o.key).second) << what << ": case run twice: " << o.key;
        const auto found = table.find(o.key);
        if (found == table.end()) {
            ADD_FAILURE() << what << ": no recorded hash for " << o.key;
            continue;
        }
        // A skipped case has still been checked for a recording and marked as seen; only its hash
        // comparison is left out.
        if (!o.skip) {
            EXPECT_EQ(hex(o.hash), hex(found->second)) << what << " " << o.key << " at " << simd_level_name(level);
        }
    }
    // Catches recordings whose case has been removed or renamed.
    for (const auto &entry : table) {
        EXPECT_TRUE(seen.count(entry.first)) << what << ": recorded case not run: " << entry.first;
    }
}

// ---- whole frames ----

struct FrameSetting {
    // tap is the track value; the key shows it as 2 * tap + 3 taps, so 0, 2 and 6 give 3, 7 and
    // 15.
    int tap, top, bottom, motion;
    int simd, show, next, max, multithread;

    // "taps=7 top=5 bottom=3 motion=24 simd next max show threads=2": the check boxes that are on.
    std::string key() const {
        // The flags are appended in the order simd, next, max, show, not in field order. Changing
        // this order or the wording changes every key and breaks every recording.
        std::string k = "taps=" + std::to_string(2 * tap + 3) + " top=" + std::to_string(top) +
                        " bottom=" + std::to_string(bottom) + " motion=" + std::to_string(motion);
        for (const auto &flag : {std::make_pair(simd, " simd"), std::make_pair(next, " next"),
                                 std::make_pair(max, " max"), std::make_pair(show, " show")})
            if (flag.first)
                k += flag.second;
        return k + " threads=" + (multithread ? "2" : "1");
    }
};

// There are 3 taps, 2 SIMD settings, 3 map pairs and 2 thread counts, which is 36 entries, plus 3
// single entries and 6 motion entries: 45, the length of FRAME_HASHES. show is (tap + pair) % 2,
// and tap is always even, so only pair 1 shows; for example tap 2 with pair 1 keys as "taps=7 ...
// next show".
std::vector<FrameSetting> frame_settings() {
    std::vector<FrameSetting> list;
    for (int tap : {0, 2, 6})
        for (int simd = 0; simd <= 1; ++simd)
            for (int pair = 0; pair < 3; ++pair)  // one map, two by minimum, two by maximum
                for (int mt = 0; mt <= 1; ++mt)
                    list.push_back({tap, 0, 0, 24, simd, (tap + pair) % 2, pair > 0, pair == 2, mt});
    // The single entries below give non-zero top and bottom margins, including 64, and a motion
    // value of 7.
    list.push_back({3, 5, 3, 24, 1, 0, 0, 0, 0});
    list.push_back({1, 64, 0, 24, 1, 1, 1, 1, 1});
    list.push_back({4, 2, 64, 7, 0, 0, 1, 0, 0});
    // Motion 0, 1 and 256 each run with and without SIMD.
    for (int motion : {0, 1, 256})
        for (int simd = 0; simd <= 1; ++simd)
            list.push_back({5, 1, 2, motion, simd, 1, 1, 0, 1});
    return list;
}

// Entries that differ only in threads= carry the same hash, so the thread count must not change a
// single byte.
const Recorded FRAME_HASHES[] = {
    {"taps=3 top=0 bottom=0 motion=24 threads=1", 0xf6462df15ec70020ull},
    {"taps=3 top=0 bottom=0 motion=24 threads=2", 0xf6462df15ec70020ull},
    {"taps=3 top=0 bottom=0 motion=24 next show threads=1", 0x13a4ebae5e4d27bfull},
    {"taps=3 top=0 bottom=0 motion=24 next show threads=2", 0x13a4ebae5e4d27bfull},
    {"taps=3 top=0 bottom=0 motion=24 next max threads=1", 0xedbf0591d27c8362ull},
    {"taps=3 top=0 bottom=0 motion=24 next max threads=2", 0xedbf0591d27c8362ull},
    {"taps=3 top=0 bottom=0 motion=24 simd threads=1", 0x027a72103deea0f9ull},
    {"taps=3 top=0 bottom=0 motion=24 simd threads=2", 0x027a72103deea0f9ull},
    {"taps=3 top=0 bottom=0 motion=24 simd next show threads=1", 0x13a4ebae5e4d27bfull},
    {"taps=3 top=0 bottom=0 motion=24 simd next show threads=2", 0x13a4ebae5e4d27bfull},
    {"taps=3 top=0 bottom=0 motion=24 simd next max threads=1", 0x52dc64dcef9900d0ull},
    {"taps=3 top=0 bottom=0 motion=24 simd next max threads=2", 0x52dc64dcef9900d0ull},
    {"taps=7 top=0 bottom=0 motion=24 threads=1", 0xad664e87e9531083ull},
    {"taps=7 top=0 bottom=0 motion=24 threads=2", 0xad664e87e9531083ull},
    {"taps=7 top=0 bottom=0 motion=24 next show threads=1", 0x4d0f77d7604f1ee7ull},
    {"taps=7 top=0 bottom=0 motion=24 next show threads=2", 0x4d0f77d7604f1ee7ull},
    {"taps=7 top=0 bottom=0 motion=24 next max threads=1", 0xe723d247a30dc885ull},
    {"taps=7 top=0 bottom=0 motion=24 next max threads=2", 0xe723d247a30dc885ull},
    {"taps=7 top=0 bottom=0 motion=24 simd threads=1", 0xad664e87e9531083ull},
    {"taps=7 top=0 bottom=0 motion=24 simd threads=2", 0xad664e87e9531083ull},
    {"taps=7 top=0 bottom=0 motion=24 simd next show threads=1", 0x4d0f77d7604f1ee7ull},
    {"taps=7 top=0 bottom=0 motion=24 simd next show threads=2", 0x4d0f77d7604f1ee7ull},
    {"taps=7 top=0 bottom=0 motion=24 simd next max threads=1", 0xe723d247a30dc885ull},
    {"taps=7 top=0 bottom=0 motion=24 simd next max threads=2", 0xe723d247a30dc885ull},
    {"taps=15 top=0 bottom=0 motion=24 threads=1", 0x5b37ceec9ad6488dull},
    {"taps=15 top=0 bottom=0 motion=24 threads=2", 0x5b37ceec9ad6488dull},
    {"taps=15 top=0 bottom=0 motion=24 next show threads=1", 0x3f674e28f20e03f0ull},
    {"taps=15 top=0 bottom=0 motion=24 next show threads=2", 0x3f674e28f20e03f0ull},
    {"taps=15 top=0 bottom=0 motion=24 next max threads=1", 0x4b6e8c913856d1f9ull},
    {"taps=15 top=0 bottom=0 motion=24 next max threads=2", 0x4b6e8c913856d1f9ull},
    {"taps=15 top=0 bottom=0 motion=24 simd threads=1", 0x5b37ceec9ad6488dull},
    {"taps=15 top=0 bottom=0 motion=24 simd threads=2", 0x5b37ceec9ad6488dull},
    {"taps=15 top=0 bottom=0 motion=24 simd next show threads=1", 0x3f674e28f20e03f0ull},
    {"taps=15 top=0 bottom=0 motion=24 simd next show threads=2", 0x3f674e28f20e03f0ull},
    {"taps=15 top=0 bottom=0 motion=24 simd next max threads=1", 0x4b6e8c913856d1f9ull},
    {"taps=15 top=0 bottom=0 motion=24 simd next max threads=2", 0x4b6e8c913856d1f9ull},
    {"taps=9 top=5 bottom=3 motion=24 simd threads=1", 0x89c16b53f2521e3cull},
    {"taps=5 top=64 bottom=0 motion=24 simd next max show threads=2", 0xf334c4e77c63d568ull},
    {"taps=11 top=2 bottom=64 motion=7 next threads=1", 0x5d51b8c9f8590253ull},
    {"taps=13 top=1 bottom=2 motion=0 next show threads=2", 0x16c79710f6078761ull},
    {"taps=13 top=1 bottom=2 motion=0 simd next show threads=2", 0x16c79710f6078761ull},
    {"taps=13 top=1 bottom=2 motion=1 next show threads=2", 0xb343caaa5adb6fb4ull},
    {"taps=13 top=1 bottom=2 motion=1 simd next show threads=2", 0xb343caaa5adb6fb4ull},
    {"taps=13 top=1 bottom=2 motion=256 next show threads=2", 0xa9b0f7b4c728a9d3ull},
    {"taps=13 top=1 bottom=2 motion=256 simd next show threads=2", 0x8744bfa4df075aacull},
};

// Every level must reproduce the same table. A new host is made for each setting so no cached map
// carries over from the previous one.
TEST(RecordedOutput, WholeFramesOverATableOfSettings) {
    const bool estimate = same_estimate();
    const std::vector<FrameSetting> settings = frame_settings();
    hostsim::ClipSource clip(testsupport::moving_square_clip(4, 45, 22, 48, 9, 3, 77));
    PluginLevel plugin;
    for (int level : available_levels()) {
        std::vector<Outcome> outcomes;
        for (const FrameSetting &s : settings) {
            HostSimulator host(GetFilterTable);
            host.set_source(&clip);
            host.init();
            // The level is installed after init, so it decides which kernels this host's frames
            // use.
            ASSERT_TRUE(plugin.install(level));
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
            // Four frames are processed in order, so later frames can use maps cached by earlier
            // ones.
            for (int frame = 0; frame < 4; ++frame) {
                Image out;
                ASSERT_EQ(host.process(frame, &out), TRUE);
                // Each row is hashed over its w pixels only, so stride padding cannot affect the
                // result. Row hashes are folded as hash * 31 + row.
                for (int y = 0; y < out.h; ++y)
                    hash = hash * 31 + testsupport::hash_bytes(&out.at(0, y), sizeof(PIXEL_YC) * out.w);
            }
            // Motion 0 cases are always compared, because the skip needs SIMD on and motion above
            // 0.
            outcomes.push_back({s.key(), hash, !estimate && s.simd && s.motion > 0});
        }
        compare("frames", outcomes, FRAME_HASHES, sizeof FRAME_HASHES / sizeof FRAME_HASHES[0], level);
    }
}

// ---- kernels ----

// Random images of nominal or full 16-bit values, odd width and padded stride.
constexpr int W = 37, H = 13, STRIDE = 41;

// Padding pixels are filled too. Full range takes any 16-bit value, while nominal range keeps luma
// near 0 to 4096 and chroma near plus or minus 2048.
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

// Maps are drawn from the same generator as the images, so a fixed seed always gives the same map.
std::vector<int16_t> random_map(uint64_t seed, bool full) {
    testsupport::Rng rng(seed);
    std::vector<int16_t> map((size_t)H * STRIDE);
    for (int16_t &m : map)
        m = full ? (int16_t)rng.next() : (int16_t)rng.range(0, 4096);
    return map;
}

uint64_t hash_of(const void *data, size_t bytes) { return testsupport::hash_bytes(data, bytes); }

// Keys are the slot name, then margins or threshold, then the range; the name ending _simd marks
// the SIMD slot.
const Recorded KERNEL_HASHES[] = {
    {"lowpass3 top=0 bottom=0 range=nominal", 0x17b774c0dcdd3028ull},
    {"lowpass3 top=3 bottom=2 range=nominal", 0x45a2a67e2b951e1dull},
    {"lowpass5 top=0 bottom=0 range=nominal", 0xf40ac6db971ee6e3ull},
    {"lowpass5 top=3 bottom=2 range=nominal", 0x3f7e2ea4ea1db32dull},
    {"lowpass7 top=0 bottom=0 range=nominal", 0x71057f3d781336b5ull},
    {"lowpass7 top=3 bottom=2 range=nominal", 0x9cda92656087f5feull},
    {"lowpass9 top=0 bottom=0 range=nominal", 0x3db448fdc4646082ull},
    {"lowpass9 top=3 bottom=2 range=nominal", 0xe2976ba2ca3a714eull},
    {"lowpass11 top=0 bottom=0 range=nominal", 0xcc132bccd08ff12bull},
    {"lowpass11 top=3 bottom=2 range=nominal", 0xe603665375400f11ull},
    {"lowpass13 top=0 bottom=0 range=nominal", 0x12b226c07ee240aaull},
    {"lowpass13 top=3 bottom=2 range=nominal", 0xe5c5a62c42d3bf8bull},
    {"lowpass15 top=0 bottom=0 range=nominal", 0x19a31dcbe87933c7ull},
    {"lowpass15 top=3 bottom=2 range=nominal", 0x90e506ecf6e1cea2ull},
    {"lowpass3_simd top=0 bottom=0 range=nominal", 0x17b774c0dcdd3028ull},
    {"lowpass3_simd top=3 bottom=2 range=nominal", 0x45a2a67e2b951e1dull},
    {"lowpass5_simd top=0 bottom=0 range=nominal", 0xf40ac6db971ee6e3ull},
    {"lowpass5_simd top=3 bottom=2 range=nominal", 0x3f7e2ea4ea1db32dull},
    {"lowpass7_simd top=0 bottom=0 range=nominal", 0x71057f3d781336b5ull},
    {"lowpass7_simd top=3 bottom=2 range=nominal", 0x9cda92656087f5feull},
    {"lowpass9_simd top=0 bottom=0 range=nominal", 0x3db448fdc4646082ull},
    {"lowpass9_simd top=3 bottom=2 range=nominal", 0xe2976ba2ca3a714eull},
    {"lowpass11_simd top=0 bottom=0 range=nominal", 0xcc132bccd08ff12bull},
    {"lowpass11_simd top=3 bottom=2 range=nominal", 0xe603665375400f11ull},
    {"lowpass13_simd top=0 bottom=0 range=nominal", 0x12b226c07ee240aaull},
    {"lowpass13_simd top=3 bottom=2 range=nominal", 0xe5c5a62c42d3bf8bull},
    {"lowpass15_simd top=0 bottom=0 range=nominal", 0x19a31dcbe87933c7ull},
    {"lowpass15_simd top=3 bottom=2 range=nominal", 0x90e506ecf6e1cea2ull},
    {"motion_detect threshold=1 range=nominal", 0xa65a5f207ab75bfeull},
    {"motion_detect threshold=24 range=nominal", 0xa65a5f207ab75bfeull},
    {"motion_detect threshold=256 range=nominal", 0x9b47767b14d0510cull},
    {"motion_detect_simd threshold=1 range=nominal", 0x9bbe6bb0c7faea86ull},
    {"motion_detect_simd threshold=24 range=nominal", 0x9bbe6bb0c7faea86ull},
    {"motion_detect_simd threshold=256 range=nominal", 0x0e09e715662a273dull},
    {"blend_single range=nominal", 0x2eae4d288934c441ull},
    {"blend_min range=nominal", 0x841caeff0ffab25full},
    {"blend_max range=nominal", 0x4cde88acf416e4c7ull},
    {"blend_single_simd range=nominal", 0x2eae4d288934c441ull},
    {"blend_min_simd range=nominal", 0x841caeff0ffab25full},
    {"blend_max_simd range=nominal", 0x4cde88acf416e4c7ull},
    {"motion_overlay one map range=nominal", 0x6d894e0e007ee537ull},
    {"motion_overlay min of two range=nominal", 0xb84160254bb53c5dull},
    {"motion_overlay max of two range=nominal", 0x3933c59973244f30ull},
    {"lowpass3 top=0 bottom=0 range=full", 0xa3f9094c5831fff3ull},
    {"lowpass3 top=3 bottom=2 range=full", 0x84e4414d3c421088ull},
    {"lowpass5 top=0 bottom=0 range=full", 0x586992c0f2da8b50ull},
    {"lowpass5 top=3 bottom=2 range=full", 0x6f29ed971329ab73ull},
    {"lowpass7 top=0 bottom=0 range=full", 0xade845cfcf85892aull},
    {"lowpass7 top=3 bottom=2 range=full", 0x0c19e26b7d7cf2d8ull},
    {"lowpass9 top=0 bottom=0 range=full", 0x6255475c9e61e64dull},
    {"lowpass9 top=3 bottom=2 range=full", 0xae26f5112e170437ull},
    {"lowpass11 top=0 bottom=0 range=full", 0x884a306a8b3dd76cull},
    {"lowpass11 top=3 bottom=2 range=full", 0x11e78c3ba522415full},
    {"lowpass13 top=0 bottom=0 range=full", 0x890be42a6673ad44ull},
    {"lowpass13 top=3 bottom=2 range=full", 0x54b24e8f4a7f688cull},
    {"lowpass15 top=0 bottom=0 range=full", 0x82f8136df6fa4af5ull},
    {"lowpass15 top=3 bottom=2 range=full", 0x2f3e6c08bb70b5a8ull},
    {"lowpass3_simd top=0 bottom=0 range=full", 0x2b626139f04433c7ull},
    {"lowpass3_simd top=3 bottom=2 range=full", 0xda41fea6ff02d810ull},
    {"lowpass5_simd top=0 bottom=0 range=full", 0x5fcb22d2c067c4dbull},
    {"lowpass5_simd top=3 bottom=2 range=full", 0xaa057d66a89485ccull},
    {"lowpass7_simd top=0 bottom=0 range=full", 0xca030da277545b51ull},
    {"lowpass7_simd top=3 bottom=2 range=full", 0x3c3011e1738cd3f7ull},
    {"lowpass9_simd top=0 bottom=0 range=full", 0x87ae5c8f1cfa6098ull},
    {"lowpass9_simd top=3 bottom=2 range=full", 0xaedfaa2f8efbd998ull},
    {"lowpass11_simd top=0 bottom=0 range=full", 0x65087389589f1961ull},
    {"lowpass11_simd top=3 bottom=2 range=full", 0xcc2a6855af444f65ull},
    {"lowpass13_simd top=0 bottom=0 range=full", 0x6af165ab9f0a101aull},
    {"lowpass13_simd top=3 bottom=2 range=full", 0xa0fe4eaaab08e768ull},
    {"lowpass15_simd top=0 bottom=0 range=full", 0xd87c563ee53c3e36ull},
    {"lowpass15_simd top=3 bottom=2 range=full", 0x5c711272dd09a372ull},
    {"motion_detect threshold=1 range=full", 0xab06e1d4fd4e6715ull},
    {"motion_detect threshold=24 range=full", 0xab06e1d4fd4e6715ull},
    {"motion_detect threshold=256 range=full", 0xab06e1d4fd4e6715ull},
    {"motion_detect_simd threshold=1 range=full", 0xb21edac255292fffull},
    {"motion_detect_simd threshold=24 range=full", 0xb21edac255292fffull},
    {"motion_detect_simd threshold=256 range=full", 0xb21edac255292fffull},
    {"blend_single range=full", 0x07a0592335a9acb1ull},
    {"blend_min range=full", 0x113c797cf6756374ull},
    {"blend_max range=full", 0x71b3168f8bf0af63ull},
    {"blend_single_simd range=full", 0xf71d603a904019f3ull},
    {"blend_min_simd range=full", 0x03555a6b4464ad0bull},
    {"blend_max_simd range=full", 0xbcc2526a9b7ee248ull},
    {"motion_overlay one map range=full", 0x2e1c0085b1bf7328ull},
    {"motion_overlay min of two range=full", 0x0fb23d4542b80081ull},
    {"motion_overlay max of two range=full", 0xcfc3124c53316cdeull},
};

// Seeds differ per range (11 and 12 for a, and so on), so the nominal and full cases use different
// images.
TEST(RecordedOutput, EveryKernelSlotOnRandomImages) {
    const bool estimate = same_estimate();
    for (int level : available_levels()) {
        const LevelKernels kernels(level);
        std::vector<Outcome> outcomes;
        for (int full = 0; full <= 1; ++full) {
            const std::string range = full ? " range=full" : " range=nominal";
            const std::vector<PIXEL_YC> a = random_image(11 + full, full), b = random_image(23 + full, full);
            const std::vector<int16_t> map_a = random_map(31 + full, full), map_b = random_map(37 + full, full);
            for (const testsupport::LowpassVariant &v : testsupport::lowpass_variants())
                for (int margins = 0; margins <= 1; ++margins) {
                    // The output is prefilled with a fixed pattern and hashed whole, padding
                    // included. Any pixel a kernel leaves unwritten therefore still gives the same
                    // bytes on every run.
                    std::vector<PIXEL_YC> dst((size_t)H * STRIDE, PIXEL_YC{0x5A5A, -0x1234, 0x7777});
                    // The second case passes top 3 and bottom 2 margins, matching the key.
                    v.in(kernels)(dst.data(), a.data(), H, 3 * margins, 2 * margins, STRIDE, W);
                    outcomes.push_back({v.name() + (margins ? " top=3 bottom=2" : " top=0 bottom=0") + range,
                                        hash_of(dst.data(), dst.size() * sizeof(PIXEL_YC)), false});
                }
            for (bool simd : {false, true})
                for (int threshold : {1, 24, 256}) {
                    // The map buffer is 2 * (H + 1) * STRIDE values, the same byte count as the
                    // store's (H + 1) * stride * 4. It is prefilled and hashed whole, like the
                    // lowpass output.
                    std::vector<int16_t> map((size_t)2 * (H + 1) * STRIDE, 0x3C3C);
                    const testsupport::MotionVariant v{simd};
                    v.in(kernels)(a.data(), b.data(), map.data(), H, STRIDE, W, threshold);
                    outcomes.push_back({std::string(v.name()) + " threshold=" + std::to_string(threshold) + range,
                                        hash_of(map.data(), map.size() * sizeof(int16_t)), !estimate && v.simd});
                }
            for (const testsupport::BlendVariant &v : testsupport::blend_variants()) {
                // Blending starts from a copy of a and works in place, against b, through both
                // maps.
                std::vector<PIXEL_YC> dst = a;
                v.in(kernels)(dst.data(), b.data(), map_a.data(), map_b.data(), H, STRIDE, W);
                outcomes.push_back({v.name() + range, hash_of(dst.data(), dst.size() * sizeof(PIXEL_YC)), false});
            }
            static const char *const overlay_maps[3] = {"one map", "min of two", "max of two"};
            // Case 0 passes no second map. Cases 1 and 2 pass map_b, with the last flag choosing
            // the maximum in case 2 and the minimum in case 1.
            for (int maps = 0; maps < 3; ++maps) {
                std::vector<PIXEL_YC> dst = a;
                const int16_t *second = maps ? map_b.data() : nullptr;
                kernels.simd.blend.overlay(dst.data(), map_a.data(), second, maps == 2, H, STRIDE, W);
                outcomes.push_back({std::string("motion_overlay ") + overlay_maps[maps] + range,
                                    hash_of(dst.data(), dst.size() * sizeof(PIXEL_YC)), false});
            }
        }
        compare("kernels", outcomes, KERNEL_HASHES, sizeof KERNEL_HASHES / sizeof KERNEL_HASHES[0], level);
    }
}

}  // namespace
