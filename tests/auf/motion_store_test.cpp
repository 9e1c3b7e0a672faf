// The motion-map store driven through the host simulator: which neighbour frames are
// fetched (each fetch is one motion kernel run), which buffer holds which frame, and how
// reservation failures and settings events act on the cache.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/callbacks.h"
#include "host/aviutl_filter.h"
#include "core/motion_store.h"
#include "host/settings.h"
#include "simulator/host_simulator.h"
#include "tests/support/clips.h"

namespace {

using hostsim::HostSimulator;
using hostsim::Image;

// Each test gets a fresh simulator over the moving-square clip, so the cache starts empty. The
// store itself is reached through plugin_core() and is not part of the fixture, which is why
// TearDown has to put things back.
class MotionStoreTest : public ::testing::Test {
  protected:
    // Logging is turned on before anything is processed because process() and the tests read the
    // fetched frames from the service-call log. The ASSERT stops the test at once if the filter
    // does not initialise.
    void SetUp() override {
        clip = std::make_unique<hostsim::ClipSource>(testsupport::moving_square_clip(16, 12, 8, 14, 4, 1, 7));
        host.set_source(clip.get());
        host.keep_log(true);  // the test reads the service calls
        ASSERT_EQ(host.init(), TRUE);
    }
    // Restores the default allocator before exit. The store behind plugin_core() outlives this
    // fixture, so a failing allocator installed by one test would otherwise be used by the next.
    void TearDown() override {
        motion_store_set_allocator(&plugin_core()->motion_store, nullptr, nullptr);
        host.exit();
    }
    // The log is cleared first so the returned list holds only this frame's fetches, one per
    // motion kernel run. EXPECT rather than ASSERT still returns the list when the frame fails.
    std::vector<int> process(int frame) {
        host.clear_log();
        EXPECT_EQ(host.process(frame), TRUE) << "frame " << frame;
        return host.fetched_frames();
    }

    HostSimulator host{GetFilterTable};
    std::unique_ptr<hostsim::ClipSource> clip;
};

using Frames = std::vector<int>;

// Buffers are chosen by the parity of the map's frame: 10's map lands in even and 11's in odd.
// Frame 11 needs maps 11 and 12, so only 12 is fetched, and it replaces 10 in the even buffer.
TEST_F(MotionStoreTest, NextFrameModeReusesTheMapOfTheNextFrame) {
    host.set_check(CHECK_NEXT_FRAME, 1);
    EXPECT_EQ(process(10), (Frames{9, 11}));
    EXPECT_EQ(plugin_core()->motion_store.even_tag, 10);
    EXPECT_EQ(plugin_core()->motion_store.odd_tag, 11);
    EXPECT_EQ(process(11), (Frames{12})) << "the map of 11 comes from the odd buffer";
    EXPECT_EQ(plugin_core()->motion_store.odd_tag, 11);
    EXPECT_EQ(plugin_core()->motion_store.even_tag, 12);
}

// After frames 10 and 11, the even buffer holds 12 and the odd buffer holds 11. Frame 10 needs
// maps 10 and 11, so only map 10 is recomputed, by fetching 9.
TEST_F(MotionStoreTest, NextFrameModeGoingBackRecomputesOnlyTheLostMap) {
    host.set_check(CHECK_NEXT_FRAME, 1);
    process(10);
    process(11);
    EXPECT_EQ(process(10), (Frames{9})) << "even held 12, odd still holds 11";
    EXPECT_EQ(plugin_core()->motion_store.even_tag, 10);
    EXPECT_EQ(plugin_core()->motion_store.odd_tag, 11);
}

// The first call computes the map of 6 against 5 and caches it. The second call finds it and
// fetches nothing, and the output bytes are identical.
TEST_F(MotionStoreTest, TheSameFrameTwiceRunsNoKernelAndGivesTheSamePicture) {
    Image first, second;
    host.clear_log();
    ASSERT_EQ(host.process(6, &first), TRUE);
    EXPECT_EQ(host.fetched_frames(), (Frames{5}));
    host.clear_log();
    ASSERT_EQ(host.process(6, &second), TRUE);
    EXPECT_TRUE(host.fetched_frames().empty());
    EXPECT_TRUE(first.same_picture(second));
}

// Events that change how maps are made (all settings, the motion track, SIMD, multithreading) must
// drop the cache. Events that only change how maps are used must keep it.
TEST_F(MotionStoreTest, SettingsEventsThatChangeTheMapsDiscardThem) {
    struct Case {
        int status;
        bool discards;
    } cases[] = {
        {FILTER_UPDATE_STATUS_ALL, true},
        {FILTER_UPDATE_STATUS_TRACK + TRACK_MOTION, true},
        {FILTER_UPDATE_STATUS_CHECK + CHECK_SIMD, true},
        {FILTER_UPDATE_STATUS_CHECK + CHECK_MULTITHREAD, true},
        {FILTER_UPDATE_STATUS_TRACK + TRACK_TAP, false},
        {FILTER_UPDATE_STATUS_TRACK + TRACK_TOP, false},
        {FILTER_UPDATE_STATUS_TRACK + TRACK_BOTTOM, false},
        {FILTER_UPDATE_STATUS_CHECK + CHECK_SHOW_MOTION, false},
        {FILTER_UPDATE_STATUS_CHECK + CHECK_NEXT_FRAME, false},
        {FILTER_UPDATE_STATUS_CHECK + CHECK_MAX, false},
    };
    // Each round first processes 4 so the map of 4 is cached whatever the previous round did.
    // Reprocessing 4 then fetches 3 only if the update discarded it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        process(4);
        EXPECT_EQ(host.update(c.status), TRUE);
        EXPECT_EQ(process(4), c.discards ? Frames{3} : Frames{});
    }
}

// With next-frame on, frame 10 caches the maps of 10 and 11. Switching the check off is not a
// discarding event (see the table above), so neither frame needs a kernel run.
TEST_F(MotionStoreTest, TurningNextFrameOffKeepsBothMaps) {
    host.set_check(CHECK_NEXT_FRAME, 1);
    process(10);
    host.set_check(CHECK_NEXT_FRAME, 0);
    EXPECT_EQ(process(11), Frames{}) << "the map of 11 was computed as frame 10's next map";
    EXPECT_EQ(process(10), Frames{});
}

// The clip's arguments give width 12, height 10 and stride 14. The buffer size is (height + 1) *
// stride * 4 bytes, here 11 * 14 * 4 = 616, and a size change forces the map of 3 to be
// recomputed.
TEST_F(MotionStoreTest, ANewGeometryGivesANewPairAndRecomputes) {
    process(3);
    hostsim::ClipSource taller(testsupport::moving_square_clip(8, 12, 10, 14, 4, 1, 9));
    host.set_source(&taller);
    EXPECT_EQ(process(3), (Frames{2}));
    EXPECT_EQ(plugin_core()->motion_store.buffer_size, (10 + 1) * 14 * 4);
}

TEST_F(MotionStoreTest, AMapIsNotReusedAtAnotherWidthOfTheSameByteSize) {
    process(3);
    // Same height and stride, so the same buffer size, but a narrower picture: the cached
    // map's columns would not match the picture.
    hostsim::ClipSource narrower(testsupport::moving_square_clip(8, 9, 8, 14, 4, 1, 9));
    host.set_source(&narrower);
    EXPECT_EQ(process(3), (Frames{2}));
}

// Counts the allocations still allowed. The post-decrement means a value of 1 lets the first call
// succeed and fails the second.
int allocations_left = 0;
void *alloc_then_fail(size_t bytes) {
    if (allocations_left-- <= 0)
        return nullptr;
    return std::malloc(bytes);
}
// Frees with std::free to match the std::malloc in alloc_then_fail.
void plain_free(void *block) { std::free(block); }

// Round 0 fails the first buffer and round 1 fails the second. Either way both buffers end null
// and both tags NO_FRAME, so a half-made pair is not kept.
TEST_F(MotionStoreTest, AnAllocationFailureFailsTheFrameAndTheNextFrameTriesAgain) {
    for (int succeeding : {0, 1}) {
        SCOPED_TRACE(succeeding);
        // The update and release empty the store so this frame really has to ask the test
        // allocator.
        host.update(FILTER_UPDATE_STATUS_ALL);
        motion_store_release(&plugin_core()->motion_store);
        allocations_left = succeeding;
        motion_store_set_allocator(&plugin_core()->motion_store, alloc_then_fail, plain_free);
        host.clear_log();
        EXPECT_EQ(host.process(5), FALSE);
        // On failure the host's edit and temp pointers are left as they were, so the host keeps
        // its own picture.
        EXPECT_EQ(host.last_info().ycp_edit, host.edit_buffer()) << "pointers not exchanged";
        EXPECT_EQ(host.last_info().ycp_temp, host.temp_buffer());
        EXPECT_TRUE(host.fetched_frames().empty()) << "no kernel ran";
        EXPECT_EQ(plugin_core()->motion_store.even_buffer, nullptr);
        EXPECT_EQ(plugin_core()->motion_store.odd_buffer, nullptr);
        EXPECT_EQ(plugin_core()->motion_store.even_tag, NO_FRAME);
        EXPECT_EQ(plugin_core()->motion_store.odd_tag, NO_FRAME);

        // With the default allocator back, the same frame succeeds and computes its map against 4.
        motion_store_set_allocator(&plugin_core()->motion_store, nullptr, nullptr);
        EXPECT_EQ(process(5), (Frames{4}));
        EXPECT_NE(plugin_core()->motion_store.even_buffer, nullptr);
    }
}

// The host refusing the cache size fails the frame before the store is touched. The struct copy
// records the buffers and tags to compare against afterwards.
TEST_F(MotionStoreTest, ACacheReservationFailureLeavesTheStoreUntouched) {
    process(7);
    MotionStore before = plugin_core()->motion_store;
    host.fail_cache_size(true);
    host.clear_log();
    EXPECT_EQ(host.process(8), FALSE);
    EXPECT_TRUE(host.fetched_frames().empty());
    EXPECT_EQ(host.last_info().ycp_edit, host.edit_buffer());
    EXPECT_EQ(plugin_core()->motion_store.even_buffer, before.even_buffer);
    EXPECT_EQ(plugin_core()->motion_store.odd_buffer, before.odd_buffer);
    EXPECT_EQ(plugin_core()->motion_store.odd_tag, before.odd_tag);
    host.fail_cache_size(false);
    EXPECT_EQ(process(7), Frames{}) << "the map of 7 survived";
}

// Neighbours the host cannot give: the map is computed against the other neighbour, which
// describes the same motion, and is left untagged; with neither, the frame has no motion.
TEST_F(MotionStoreTest, TheFirstFrameTakesItsMotionFromTheNextFrame) {
    Image out;
    host.clear_log();
    ASSERT_EQ(host.process(0, &out), TRUE);
    // The fetch of -1 fails, so the map is computed against frame 1 instead.
    EXPECT_EQ(host.fetched_frames(), (Frames{-1, 1}));
    EXPECT_EQ(plugin_core()->motion_store.even_tag, NO_FRAME) << "a map against frame 1 is not frame 0's map";
    EXPECT_EQ(process(0), (Frames{-1, 1})) << "so it is computed again, never reused";
    // The square moves between frames 0 and 1, so frame 0 is not passed through untouched.
    EXPECT_FALSE(out.same_picture(clip->frames()[0]));
}

// Map 15 is computed against 14 and tagged into the odd buffer. The second map's fetch of 16
// fails, so it is computed against 14 again and left untagged.
TEST_F(MotionStoreTest, TheLastFrameInNextFrameModeTakesItsSecondMapFromThePreviousFrame) {
    host.set_check(CHECK_NEXT_FRAME, 1);
    EXPECT_EQ(process(15), (Frames{14, 16, 14}));
    EXPECT_EQ(plugin_core()->motion_store.odd_tag, 15);
    EXPECT_EQ(plugin_core()->motion_store.even_tag, NO_FRAME);
}

// Frame 4 lies inside the clip, but its fetch fails and the map falls back to frame 6. Like an
// edge frame, that map is not tagged, so the odd tag of frame 5 stays NO_FRAME.
TEST_F(MotionStoreTest, AFailedFetchInsideTheClipIsNotCached) {
    host.fail_frame(4);
    EXPECT_EQ(process(5), (Frames{4, 6}));
    EXPECT_EQ(plugin_core()->motion_store.odd_tag, NO_FRAME);
}

// Runs with and without next-frame mode. A fresh host is made for each round so nothing is cached
// from the first round.
TEST(MotionStoreAlone, AFrameWithoutNeighboursComesOutUnchanged) {
    for (bool next_frame : {false, true}) {
        SCOPED_TRACE(next_frame);
        hostsim::ClipSource single(testsupport::still_clip(1, 10, 6, 10, 3));
        HostSimulator host(GetFilterTable);
        host.keep_log(true);  // the test reads the service calls
        host.set_source(&single);
        host.init();
        host.set_check(CHECK_NEXT_FRAME, next_frame);
        Image out;
        ASSERT_EQ(host.process(0, &out), TRUE);
        EXPECT_TRUE(out.same_picture(single.frames()[0])) << "no motion: the unfiltered picture";
        EXPECT_EQ(plugin_core()->motion_store.even_tag, NO_FRAME);
        EXPECT_EQ(plugin_core()->motion_store.odd_tag, NO_FRAME);
    }
}

// This host answers the out-of-range request for -1 instead of failing it. The map therefore
// counts as a real one and is tagged 0, and the picture comes out as it went in.
TEST(MotionStoreAlone, AHostThatClampsFrameNumbersGivesTheFirstFrameNoMotion) {
    hostsim::ClipSource clip(testsupport::moving_square_clip(4, 12, 8, 12, 4, 2, 5));
    HostSimulator host(GetFilterTable);
    host.keep_log(true);  // the test reads the service calls
    host.set_source(&clip);
    host.clamp_out_of_range(true);
    host.init();
    Image out;
    ASSERT_EQ(host.process(0, &out), TRUE);
    EXPECT_EQ(host.fetched_frames(), (Frames{-1}));
    EXPECT_EQ(plugin_core()->motion_store.even_tag, 0);
    EXPECT_TRUE(out.same_picture(clip.frames()[0]));
}

// The size is (height + 1) * stride * 4: for 1x1 that is 2 * 1 * 4 = 8. Results above the int
// range give -1, as do 17896 * 30000 * 4 = 2 147 520 000 and 65537 * 65536 * 4, which is 262144
// modulo 2^32. Zero sizes and a width above the stride also give -1.
TEST(MotionStoreSize, IsComputedWithoutOverflowAndRefusedWhenTooLarge) {
    EXPECT_EQ(motion_store_size(1920, 1080, 1920), 1081 * 1920 * 4);
    EXPECT_EQ(motion_store_size(1, 1, 1), 8);
    EXPECT_EQ(motion_store_size(30000, 17895, 30000), -1) << "2 147 520 000 bytes";
    EXPECT_EQ(motion_store_size(65536, 65536, 65536), -1) << "wraps to a small number in 32 bits";
    EXPECT_EQ(motion_store_size(0, 10, 10), -1);
    EXPECT_EQ(motion_store_size(10, 0, 10), -1);
    EXPECT_EQ(motion_store_size(11, 10, 10), -1) << "a picture wider than its stride";
}

}  // namespace
