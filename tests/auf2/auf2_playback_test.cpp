// The filter in the new editor against the 32-bit plug-in: forward playback gives the 32-bit
// plug-in's pictures byte for byte; a jump, a scrub backwards, a replayed frame whose input
// changed, a change of settings or of size each give what the 32-bit plug-in gives with the
// neighbours the history can hold; a still picture and every alpha come through unchanged.
// The expected pictures go to YC48 and back by the documented formula, not by the plug-in's
// colour kernels, so that an error in those is not made on both sides.
#include <gtest/gtest.h>

#include "tests/auf2/auf2_support.h"

namespace {

using namespace auf2test;

// Draws frame n of `clip` for the effect and checks it against `expected`.
void expect_frame(Editor2Simulator &host, int64_t id, const std::vector<Picture> &clip, int n,
                  const Picture &expected, const char *what) {
    Picture out;
    ASSERT_TRUE(host.draw(id, n, clip[n], &out)) << what << ", frame " << n;
    ASSERT_FALSE(expected.pixels.empty()) << what << ": the 32-bit plug-in failed frame " << n;
    const std::string diff = difference(expected, out);
    EXPECT_TRUE(diff.empty()) << what << ", frame " << n << ": " << diff;
}

TEST(Auf2Playback, ForwardPlaybackEqualsThe32BitPluginOverTheSettingsTable) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    ASSERT_TRUE(host->ok()) << host->error();
    // An odd width, and a size whose rows are no multiple of any register.
    for (const auto &size : {std::make_pair(45, 22), std::make_pair(67, 35)}) {
        const std::vector<Picture> clip = moving_clip(6, size.first, size.second, 3, 77);
        for (const Settings &s : settings_table()) {
            SCOPED_TRACE(s.key() + " size " + std::to_string(size.first) + "x" + std::to_string(size.second));
            const std::vector<Picture> expected = reference_playback(clip, s);
            ASSERT_EQ(expected.size(), clip.size());
            const int64_t id = new_effect_id();
            s.apply(*host, id);
            for (int n = 0; n < (int)clip.size(); ++n)
                expect_frame(*host, id, clip, n, expected[n], "playback");
        }
    }
    EXPECT_TRUE(host->faults().empty()) << host->faults().front();
}

// With the default history of four frames per effect.
TEST(Auf2Playback, JumpsAndScrubbingUseOnlyTheFramesTheHistoryHolds) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    const std::vector<Picture> clip = moving_clip(16, 40, 20, 2, 5);
    for (Settings s : {defaults(), Settings{2, 1, 3, 9, false, true}}) {
        SCOPED_TRACE(s.key());
        const int64_t id = new_effect_id();
        s.apply(*host, id);
        for (int n = 0; n < 3; ++n)
            expect_frame(*host, id, clip, n, reference_frame(clip, n, {n - 1}, s), "forward");
        // A jump: no neighbour held, so the first frame's path with nothing to compare with.
        expect_frame(*host, id, clip, 12, reference_frame(clip, 12, {}, s), "jump");
        // Backwards: the frame before is not held, the one after is.
        expect_frame(*host, id, clip, 11, reference_frame(clip, 11, {12}, s), "scrub back");
        expect_frame(*host, id, clip, 10, reference_frame(clip, 10, {11}, s), "scrub back");
        // Forward again from a held frame: frame 11 is held, and its map is the 32-bit
        // plug-in's against frame 10 (computed at this step, as 11's own map was made from 12).
        expect_frame(*host, id, clip, 11, reference_frame(clip, 11, {10, 12}, s), "forward again");
        // Held: 2, 12, 10 and 11; frame 3 has 2 before it.
        expect_frame(*host, id, clip, 3, reference_frame(clip, 3, {2}, s), "back to the start");
        // Frame 2, drawn least recently, made way for frame 3: frame 1 has no neighbour held.
        expect_frame(*host, id, clip, 1, reference_frame(clip, 1, {}, s), "evicted");
    }
}

TEST(Auf2Playback, AReplayedFrameWithAChangedInputDropsTheHistoryAndMaps) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    const Settings s = defaults();
    std::vector<Picture> clip = moving_clip(6, 40, 20, 2, 9);
    const int64_t id = new_effect_id();
    s.apply(*host, id);
    for (int n = 0; n < 4; ++n)
        expect_frame(*host, id, clip, n, reference_frame(clip, n, {n - 1}, s), "first pass");
    // The user edits an effect before ours: frame 2 comes back brighter.
    std::vector<Picture> edited = clip;
    for (PIXEL_RGBA &p : edited[2].pixels)
        p.g = (uint8_t)(p.g < 200 ? p.g + 40 : p.g);
    // No neighbour any more, and no map of the old input: the picture passes unchanged.
    expect_frame(*host, id, edited, 2, reference_frame(edited, 2, {}, s), "edited");
    // Frame 3's old picture is gone too; its neighbour is the edited frame 2.
    expect_frame(*host, id, edited, 3, reference_frame(edited, 3, {2}, s), "after the edit");
    // The same input again keeps the history: frame 3 against frame 2, from the held map.
    expect_frame(*host, id, edited, 3, reference_frame(edited, 3, {2}, s), "replayed unchanged");
}

TEST(Auf2Playback, SettingChangesTakeThe32BitInvalidations) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    const std::vector<Picture> clip = moving_clip(5, 40, 20, 2, 13);
    const int64_t id = new_effect_id();
    Settings s = defaults();
    s.apply(*host, id);
    for (int n = 0; n < 3; ++n)
        expect_frame(*host, id, clip, n, reference_frame(clip, n, {n - 1}, s), "before");
    // Each change is redrawn on frame 2, as the editor does when a slider moves; a map kept
    // across a change of the threshold or of the SIMD setting would be the old one.
    const std::vector<Settings> changes = {{0, 0, 0, 90, true, false},  {0, 0, 0, 90, false, false},
                                           {4, 3, 2, 90, false, false}, {4, 3, 2, 90, false, true},
                                           {4, 3, 2, 5, false, true},   {4, 3, 2, 0, true, true}};
    for (const Settings &c : changes) {
        SCOPED_TRACE(c.key());
        c.apply(*host, id);
        expect_frame(*host, id, clip, 2, reference_frame(clip, 2, {1}, c), "changed");
        expect_frame(*host, id, clip, 3, reference_frame(clip, 3, {2}, c), "next");
    }
}

TEST(Auf2Playback, ASizeChangeStartsTheHistoryAfresh) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    const Settings s = defaults();
    const std::vector<Picture> large = moving_clip(6, 40, 20, 2, 21), small = moving_clip(6, 31, 24, 3, 22);
    const int64_t id = new_effect_id();
    s.apply(*host, id);
    for (int n = 0; n < 3; ++n)
        expect_frame(*host, id, large, n, reference_frame(large, n, {n - 1}, s), "large");
    expect_frame(*host, id, small, 3, reference_frame(small, 3, {}, s), "resized");
    expect_frame(*host, id, small, 4, reference_frame(small, 4, {3}, s), "resized, next");
    expect_frame(*host, id, large, 5, reference_frame(large, 5, {}, s), "back to the first size");
}

TEST(Auf2Playback, TwoEffectsDrawnInTurnNeverSeeEachOthersFrames) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    const std::vector<Picture> a = moving_clip(6, 40, 20, 2, 31), b = moving_clip(6, 40, 20, 4, 32);
    const Settings sa = defaults(), sb = {3, 0, 0, 12, false, false};
    const std::vector<Picture> ea = reference_playback(a, sa), eb = reference_playback(b, sb);
    const int64_t ida = new_effect_id(), idb = new_effect_id();
    sa.apply(*host, ida);
    sb.apply(*host, idb);
    for (int n = 0; n < 6; ++n) {
        expect_frame(*host, ida, a, n, ea[n], "effect a");
        expect_frame(*host, idb, b, n, eb[n], "effect b");
    }
}

// One effect drawn for two objects in the same frames (the editor may draw one effect for
// several): each object's pictures are those of its own run, never blended with the other's.
TEST(Auf2Playback, OneEffectDrawnForTwoObjectsKeepsAHistoryPerObject) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    const std::vector<Picture> a = moving_clip(6, 40, 20, 2, 33), b = moving_clip(6, 40, 20, 5, 34);
    const std::vector<Picture> still(6, textured_picture(40, 20, 35));
    const Settings s = defaults();
    const std::vector<Picture> ea = reference_playback(a, s), eb = reference_playback(b, s);
    const int64_t id = new_effect_id();
    s.apply(*host, id);
    // A moving and a moving picture, then a moving and a still one: the still one must come
    // through unchanged, which it would not against the other's moving history.
    for (const auto &pair : {std::make_pair(&b, &eb), std::make_pair(&still, &still)}) {
        const int64_t object_a = 7000000 + id * 4, object_b = object_a + 1 + (pair.first == &still);
        for (int n = 0; n < 6; ++n) {
            Picture out;
            ASSERT_TRUE(host->draw(id, object_a, n, a[n], &out));
            EXPECT_EQ(difference(ea[n], out), "") << "object a, frame " << n;
            ASSERT_TRUE(host->draw(id, object_b, n, (*pair.first)[n], &out));
            EXPECT_EQ(difference((*pair.second)[n], out), "") << "object b, frame " << n;
        }
    }
}

TEST(Auf2Playback, AStillPictureAndEveryAlphaComeThroughUnchanged) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    const std::vector<Picture> still(5, textured_picture(37, 19, 41));
    const std::vector<Picture> moving = moving_clip(5, 37, 19, 3, 42);
    for (const Settings &s : settings_table()) {
        SCOPED_TRACE(s.key());
        const int64_t id_still = new_effect_id(), id_moving = new_effect_id();
        s.apply(*host, id_still);
        s.apply(*host, id_moving);
        for (int n : {0, 1, 2, 4, 3}) {
            Picture out;
            ASSERT_TRUE(host->draw(id_still, n, still[n], &out));
            // The motion display paints even still pixels; a threshold of 0 filters them all.
            if (s.motion > 0 && !s.show) {
                const std::string diff = difference(still[n], out);
                EXPECT_TRUE(diff.empty()) << "still frame " << n << ": " << diff;
            }
            ASSERT_TRUE(host->draw(id_moving, n, moving[n], &out));
            for (size_t i = 0; i < out.pixels.size(); ++i)
                ASSERT_EQ(out.pixels[i].a, moving[n].pixels[i].a) << "frame " << n << " pixel " << i;
        }
    }
}

// An object with no picture is left alone; one too large for the filter (its motion maps
// would pass what the core counts in 32 bits) passes through before its picture is fetched,
// and the call succeeds: false would stop the effects after this one and any output.
int image_calls = 0;
void count_get(PIXEL_RGBA *) { ++image_calls; }
void count_set(const PIXEL_RGBA *, int, int) { ++image_calls; }

TEST(Auf2Playback, EmptyAndOversizedObjects) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    ASSERT_TRUE(host->ok()) << host->error();
    const int64_t id = new_effect_id();
    Picture empty, out;
    EXPECT_TRUE(host->draw(id, 0, empty, &out));
    EXPECT_TRUE(out.pixels.empty());

    const struct {
        int w, h, frame;
        bool result;
    } cases[] = {{32768, 16384, 0, true}, {65536, 65536, 3, true}, {0, 100, 1, true}, {100, -1, 1, true}};
    for (const auto &c : cases) {
        SCENE_INFO scene{1920, 1080, 30, 1, 48000};
        OBJECT_INFO object{};
        object.frame = c.frame;
        object.width = c.w;
        object.height = c.h;
        object.effect_id = id;
        FILTER_PROC_VIDEO video{&scene, &object, count_get, count_set};
        image_calls = 0;
        EXPECT_EQ(host->table()->func_proc_video(&video), c.result) << c.w << "x" << c.h;
        EXPECT_EQ(image_calls, 0) << c.w << "x" << c.h;
    }
    // The effect still works afterwards.
    const std::vector<Picture> clip = moving_clip(2, 20, 10, 2, 3);
    for (int n = 0; n < 2; ++n)
        expect_frame(*host, id, clip, n, reference_frame(clip, n, {n - 1}, defaults()), "afterwards");
    EXPECT_TRUE(host->faults().empty());
}

}  // namespace
