// The frame pipeline through the host simulator: the host service calls, the exchange of
// the two images, the path taken for each setting, and failures.
#include <gtest/gtest.h>

#include "host/aviutl_filter.h"
#include "host/settings.h"
#include "core/blend_choice.h"
#include "core/dsp.h"
#include "host/callbacks.h"
#include "core/kernel_tables.h"
#include "core/motion_store.h"
#include "simulator/host_simulator.h"
#include "tests/support/levels.h"
#include "tests/support/clips.h"

namespace {

using hostsim::HostSimulator;
using hostsim::Image;
using hostsim::ServiceCall;

// The plain low-pass of the tap setting (0: 3 taps ... 6: 15 taps), which every SIMD kernel
// matches on nominal pictures.
Image lowpass_of(const Image &input, int tap_setting, int top, int bottom) {
    VantrelDsp plain;
    dsp_init(&plain, SIMD_LEVEL_SCALAR);
    Image out(input.w, input.h, input.max_w);
    plain.lowpass.filter[tap_setting](out.pixels.data(), input.pixels.data(), input.h, top, bottom, input.max_w,
                                      input.w);
    return out;
}

TEST(Pipeline, ReservesTheCacheAndExchangesTheImages) {
    hostsim::ClipSource clip(testsupport::moving_square_clip(4, 10, 6, 13, 3, 2, 1));
    HostSimulator host(GetFilterTable);
    host.keep_log(true);  // the test reads the service calls
    host.set_source(&clip);
    host.init();
    ASSERT_EQ(host.process(1), TRUE);
    ASSERT_FALSE(host.log().empty());
    const ServiceCall &first = host.log().front();
    EXPECT_EQ(first.kind, ServiceCall::SET_CACHE_SIZE);
    EXPECT_EQ(first.a, 13) << "the cache width is the row stride";
    EXPECT_EQ(first.b, 6);
    EXPECT_EQ(first.c, 3);
    EXPECT_EQ(first.d, 0);
    EXPECT_EQ(host.last_info().ycp_edit, host.temp_buffer()) << "the output is the scratch image";
    EXPECT_EQ(host.last_info().ycp_temp, host.edit_buffer());
    // The input image is handed back unchanged, padding included.
    const PIXEL_YC *input = host.last_info().ycp_temp;
    for (size_t i = 0; i < clip.frames()[1].pixels.size(); ++i) {
        const PIXEL_YC &a = input[i], &b = clip.frames()[1].pixels[i];
        ASSERT_TRUE(a.y == b.y && a.cb == b.cb && a.cr == b.cr) << i;
    }
}

TEST(Pipeline, MotionThresholdZeroGivesTheLowPassPictureWithoutMaps) {
    hostsim::ClipSource clip(testsupport::moving_square_clip(3, 11, 9, 12, 4, 3, 2));
    for (int taps = 0; taps < 7; ++taps)
        for (int flags = 0; flags < 32; ++flags) {
            SCOPED_TRACE(testing::Message() << "tap " << taps << " checks " << flags);
            HostSimulator host(GetFilterTable);
            host.keep_log(true);  // the test reads the service calls
            host.set_source(&clip);
            host.init();
            host.set_track(TRACK_TAP, taps);
            host.set_track(TRACK_TOP, 1);
            host.set_track(TRACK_BOTTOM, 2);
            host.set_track(TRACK_MOTION, 0);
            for (int c = 0; c < CHECK_COUNT; ++c)
                host.set_check(c, (flags >> c) & 1);
            host.clear_log();
            Image out;
            ASSERT_EQ(host.process(1, &out), TRUE);
            EXPECT_TRUE(out.same_picture(lowpass_of(clip.frames()[1], taps, 1, 2)));
            EXPECT_TRUE(host.fetched_frames().empty()) << "no neighbour is asked for";
            EXPECT_NE(plugin_core()->motion_store.even_buffer, nullptr) << "the store is reserved all the same";
        }
}

TEST(Pipeline, AGeometryTooLargeForTheMapBuffersFailsTheFrameUntouched) {
    HostSimulator host(GetFilterTable);
    host.keep_log(true);  // the test reads the service calls
    host.init();
    PIXEL_YC edit[4] = {}, temp[4] = {};
    FILTER_PROC_INFO info = {};
    info.ycp_edit = edit;
    info.ycp_temp = temp;
    info.w = 40000;
    info.h = 40000;
    info.max_w = 40000;
    EXPECT_EQ(filter_proc(host.filter(), &info), FALSE);
    EXPECT_TRUE(host.log().empty()) << "the host's cache is not even asked for";
    EXPECT_EQ(info.ycp_edit, edit);
    EXPECT_EQ(info.ycp_temp, temp);
    info.w = 41000;  // wider than the stride: no picture
    info.h = 2;
    EXPECT_EQ(filter_proc(host.filter(), &info), FALSE);
}

// The index formulas on the cases that matter for a processor with and without SSE.
TEST(KernelTables, IndicesFollowTheSettingsAndTheProcessorCheck) {
    struct Case {
        int sse, simd, next, max;
        int blend, motion;
    } cases[] = {
        {0, 1, 0, 0, 3, 0},  // MMX without SSE: single-map SIMD blend, scalar motion
        {0, 1, 1, 0, 1, 0},  // ... and the scalar two-map blends
        {0, 1, 1, 1, 2, 0},
        {1, 1, 1, 1, 5, 1},  // blend_max_simd
        {1, 1, 1, 0, 4, 1},
        {1, 1, 0, 1, 3, 1},  // CHECK_MAX has no effect with one map
        {1, 0, 0, 0, 0, 0},  // SIMD off: scalar whatever the processor says
        {1, 0, 1, 0, 1, 0},
        {1, 0, 1, 1, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sse " << c.sse << " simd " << c.simd << " next " << c.next
                                        << " max " << c.max);
        EXPECT_EQ(blend_index(c.sse, c.simd, c.next, c.max), c.blend);
        EXPECT_EQ(motion_index(c.sse, c.simd), c.motion);
        for (int tap = 0; tap <= 6; ++tap)
            EXPECT_EQ(lowpass_index(c.simd, tap), 7 * c.simd + tap) << "the low-pass is not gated";
    }
    // The tables hold the scalar context's kernels, then the filled level's, in the order the
    // formulas index: lengths 3..15; single, min, max.
    VantrelDsp scalar;
    dsp_init(&scalar, SIMD_LEVEL_SCALAR);
    for (int level : testsupport::available_levels()) {
        SCOPED_TRACE(simd_level_name(level));
        VantrelDsp simd;
        dsp_init(&simd, level);
        KernelTables tables{};
        ASSERT_EQ(kernel_tables_fill(&tables, level), level);
        EXPECT_EQ(tables.lowpass_kernels[0], lowpass3);
        for (int i = 0; i < LOWPASS_LENGTHS; ++i) {
            EXPECT_EQ(tables.lowpass_kernels[i], scalar.lowpass.filter[i]) << i;
            EXPECT_EQ(tables.lowpass_kernels[LOWPASS_LENGTHS + i], simd.lowpass.filter[i]) << i;
        }
        const BlendKernel blends[6] = {blend_single,      blend_min,      blend_max,
                                       simd.blend.single, simd.blend.min, simd.blend.max};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(tables.blend_kernels[i], blends[i]) << i;
        EXPECT_EQ(tables.motion_kernels[0], motion_detect);
        EXPECT_EQ(tables.motion_kernels[1], simd.motion.detect);
        EXPECT_EQ(tables.motion_overlay, simd.blend.overlay);
        EXPECT_EQ(tables.level, level);
    }
}

// Settings outside their ranges (a host writing into the arrays) must not index past a table.
TEST(Pipeline, SettingsOutsideTheirRangesStayWithinTheTables) {
    hostsim::ClipSource clip(testsupport::moving_square_clip(3, 9, 7, 9, 3, 2, 4));
    struct Case {
        int tap, motion, check_value;
        int like_tap, like_motion;  // the in-range settings that give the same picture
    } cases[] = {
        {7, 24, 1, 6, 24},
        {-3, 24, 1, 0, 24},
        {100000, 300, 2, 6, 256},
        {2, 5000, -1, 2, 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tap " << c.tap << " motion " << c.motion << " check " << c.check_value);
        Image odd, like;
        for (int pass = 0; pass < 2; ++pass) {
            HostSimulator host(GetFilterTable);
            host.keep_log(true);  // the test reads the service calls
            host.set_source(&clip);
            host.init();
            host.set_track(TRACK_TAP, pass ? c.like_tap : c.tap);
            host.set_track(TRACK_MOTION, pass ? c.like_motion : c.motion);
            for (int i = 0; i < CHECK_COUNT; ++i)
                host.set_check(i, pass ? 1 : c.check_value);
            ASSERT_EQ(host.process(1, pass ? &like : &odd), TRUE);
        }
        EXPECT_TRUE(odd.same_picture(like));
    }
}

TEST(KernelTables, TwoMapBlendsTakeTheParityBuffersInFixedOrder) {
    HostSimulator host(GetFilterTable);
    host.keep_log(true);  // the test reads the service calls
    hostsim::ClipSource clip(testsupport::moving_square_clip(4, 8, 4, 8, 2, 1, 3));
    host.set_source(&clip);
    host.init();
    host.set_check(CHECK_NEXT_FRAME, 1);
    for (int frame : {1, 2}) {
        ASSERT_EQ(host.process(frame), TRUE);
        int16_t fetched = 0;
        BlendChoice choice = choose_blend(&plugin_core()->motion_store, &plugin_core()->tables, editor_settings(host.filter()), &fetched);
        EXPECT_EQ(choice.map_a, plugin_core()->motion_store.even_buffer) << frame;
        EXPECT_EQ(choice.map_b, plugin_core()->motion_store.odd_buffer) << frame;
    }
    host.set_check(CHECK_NEXT_FRAME, 0);
    int16_t fetched = 0;
    BlendChoice choice = choose_blend(&plugin_core()->motion_store, &plugin_core()->tables, editor_settings(host.filter()), &fetched);
    EXPECT_EQ(choice.map_a, &fetched);
    EXPECT_EQ(choice.map_b, nullptr);
}

}  // namespace
