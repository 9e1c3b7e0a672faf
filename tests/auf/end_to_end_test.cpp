// The whole filter through its published interface: still areas keep the unfiltered picture,
// moving areas take the low-pass picture.
#include <gtest/gtest.h>

#include "host/aviutl_filter.h"
#include "host/settings.h"
#include "core/dsp.h"
#include "simulator/host_simulator.h"
#include "tests/support/clips.h"
#include "tests/support/guarded.h"

namespace {

using hostsim::HostSimulator;
using hostsim::Image;

// The plain low-pass of the tap setting, which every SIMD kernel matches on nominal pictures.
Image lowpass_of(const Image &input, int taps_setting) {
    VantrelDsp plain;
    dsp_init(&plain, SIMD_LEVEL_SCALAR);
    Image out(input.w, input.h, input.max_w);
    plain.lowpass.filter[taps_setting](out.pixels.data(), input.pixels.data(), input.h, 0, 0, input.max_w, input.w);
    return out;
}

// Runs frames first..last of `clip` under every filter length and every combination of the
// SIMD, next-frame and MAX settings, and hands each output to `check` with the tap setting.
template <typename Check>
void for_every_setting(hostsim::ClipSource &clip, int first, int last, Check check) {
    for (int taps = 0; taps < 7; ++taps)
        for (int variant = 0; variant < 8; ++variant) {
            SCOPED_TRACE(testing::Message() << "tap " << taps << " variant " << variant);
            HostSimulator host(GetFilterTable);
            host.set_source(&clip);
            host.init();
            host.set_track(TRACK_TAP, taps);
            host.set_check(CHECK_SIMD, variant & 1);
            host.set_check(CHECK_NEXT_FRAME, (variant >> 1) & 1);
            host.set_check(CHECK_MAX, (variant >> 2) & 1);
            for (int frame = first; frame <= last; ++frame) {
                Image out;
                ASSERT_EQ(host.process(frame, &out), TRUE);
                check(taps, frame, out);
            }
        }
}

TEST(EndToEnd, AStillSequenceComesOutUnchanged) {
    hostsim::ClipSource clip(testsupport::still_clip(5, 23, 11, 25, 4));
    for_every_setting(clip, 0, 4, [&](int, int frame, const Image &out) {
        EXPECT_TRUE(out.same_picture(clip.frames()[frame])) << "frame " << frame;
    });
}

// Two pictures whose luma differs by 2000 everywhere: every weight is 4096 for any
// threshold up to 250, so every frame comes out as its low-pass picture.
TEST(EndToEnd, AUniformlyMovingSequenceComesOutAsTheLowPassPicture) {
    Image a = testsupport::still_picture(17, 12, 17, 8), b = a;
    for (PIXEL_YC &p : a.pixels)
        p.y = (int16_t)(p.y % 1000);
    for (size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i].y = (int16_t)(a.pixels[i].y + 2000);
    hostsim::ClipSource clip({a, b, a, b, a});
    for_every_setting(clip, 1, 3, [&](int taps, int frame, const Image &out) {
        EXPECT_TRUE(out.same_picture(lowpass_of(clip.frames()[frame], taps))) << "frame " << frame;
    });
}

// A square moving over a still background: background pixels out of reach of the square's
// positions in the compared frames keep their exact values; the square itself is filtered.
TEST(EndToEnd, AMovingSquareLeavesTheStillBackgroundExact) {
    const int w = 40, h = 24, size = 6, step = 3, frames = 8;
    hostsim::ClipSource clip(testsupport::moving_square_clip(frames, w, h, w + 3, size, step, 11));
    const int y0 = (h - size) / 2;
    for (int variant = 0; variant < 4; ++variant) {
        const int next = variant & 1, simd = (variant >> 1) & 1;
        SCOPED_TRACE(testing::Message() << "next " << next << " simd " << simd);
        HostSimulator host(GetFilterTable);
        host.set_source(&clip);
        host.init();
        host.set_track(TRACK_TAP, 3);
        host.set_check(CHECK_SIMD, simd);
        host.set_check(CHECK_NEXT_FRAME, next);
        host.set_check(CHECK_MAX, 1);
        for (int frame = 1; frame < frames - 1; ++frame) {
            Image out;
            ASSERT_EQ(host.process(frame, &out), TRUE);
            const Image &in = clip.frames()[frame];
            int changed_in_square = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Reach of the cross rank: one pixel around any position of the square.
                    bool near = false;
                    for (int f = frame - 1; f <= frame + next; ++f)
                        near |= testsupport::inside_square(x, y, f * step - 1, y0 - 1, size + 2);
                    const PIXEL_YC &o = out.at(x, y), &i = in.at(x, y);
                    if (!near) {
                        ASSERT_TRUE(o.y == i.y && o.cb == i.cb && o.cr == i.cr)
                            << "frame " << frame << " x " << x << " y " << y;
                    }
                    if (testsupport::inside_square(x, y, frame * step, y0, size) &&
                        (o.y != i.y || o.cb != i.cb || o.cr != i.cr))
                        ++changed_in_square;
                }
            EXPECT_GT(changed_in_square, size * size / 2) << "the moving square is filtered";
        }
    }
}

}  // namespace
