// Memory: bounded by the caps, flat over a long run of many effects; under the caps as many
// effects as they hold keep filtering; a failed allocation passes the picture through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "host2/plugin2.h"
#include "tests/auf2/auf2_guarded_memory.h"
#include "tests/auf2/auf2_support.h"

namespace {

using namespace auf2test;

// 10,000 frames across 100 effects, each playing forward in turn with pictures of its own size.
TEST(Auf2Memory, FlatOverTenThousandFramesAcrossAHundredEffects) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    ASSERT_TRUE(host->ok()) << host->error();
    const int effects = 100, rounds = 100, warm = 10;
    std::vector<std::vector<Picture>> clips;
    std::vector<int64_t> ids;
    for (int e = 0; e < effects; ++e) {
        clips.push_back(moving_clip(4, 24 + e % 7, 16 + e % 5, 2, 100 + e));
        ids.push_back(new_effect_id());
    }
    size_t resident_warm = 0, bytes_warm = 0, bytes_most = 0;
    int frames_most = 0, effects_most = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int e = 0; e < effects; ++e)
            ASSERT_TRUE(host->draw(ids[e], round, clips[e][round % 4]));
        if (plugin_linked()) {
            EffectRegistry &r = plugin2_registry();
            bytes_most = std::max(bytes_most, r.bytes());
            frames_most = std::max(frames_most, r.frames());
            effects_most = std::max(effects_most, r.effects());
            if (round == warm)
                bytes_warm = r.bytes();
        }
        if (round == warm)
            resident_warm = resident_bytes();
    }
    const size_t resident_end = resident_bytes();
    std::printf("resident %.1f MiB after %d frames, %.1f MiB after %d\n", resident_warm / 1048576.0,
                (warm + 1) * effects, resident_end / 1048576.0, rounds * effects);
    // Nothing grows with the frames once every effect holds its history. (AddressSanitizer
    // holds freed memory back in quarantine, so the process grows under it regardless.)
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(resident_end, resident_warm + (8u << 20));
#endif
    if (plugin_linked()) {
        const MemoryCaps caps;
        std::printf("held: at most %d frames of %d effects, %.1f MiB\n", frames_most, effects_most,
                    bytes_most / 1048576.0);
        EXPECT_LE(frames_most, caps.total_frames);
        EXPECT_LE(bytes_most, caps.total_bytes);
        EXPECT_EQ(plugin2_registry().bytes(), bytes_warm);
    }
}

// N effects drawn once each per frame, in the same order every frame, as the editor draws a
// scene's objects. Under caps too small for all of them, as many as the caps hold keep their
// history and filter every frame, the same ones each frame; the others pass their pictures
// through unchanged; the caps hold at every moment. (Freeing the least recently drawn first
// frees each effect just before it is drawn again: none would filter.)
TEST(Auf2Memory, EffectsDrawnInTurnKeepAsManyHistoriesAsTheCapsHold) {
    if (!plugin_linked())
        GTEST_SKIP() << "sets the linked-in plug-in's caps";
    // Tall enough that a picture outweighs the working rows of a band.
    const int w = 24, h = 256, frames = 5;
    const Settings s = defaults();
    const std::vector<Picture> clip = moving_clip(frames, w, h, 2, 111);
    std::vector<Picture> filtered;
    for (int n = 0; n < frames; ++n)
        filtered.push_back(reference_frame(clip, n, {n - 1}, s));
    // What one effect holds between frames once others need room (its last picture and its
    // maps), and what its call needs: that and one picture, the RGBA buffer and the rows.
    use_guarded_memory();
    std::unique_ptr<Editor2Simulator> host = make_host();
    const int64_t probe = new_effect_id();
    host->draw(probe, 0, clip[0]);
    const std::shared_ptr<Effect> probed = plugin2_registry().find(probe, Editor2Simulator::object_of(probe));
    probed->shrink();
    const size_t kept = probed->bytes(), call = probed->call_bytes(w, h);
    const size_t passing = Effect::passing_bytes(w, h), picture = (size_t)w * h * sizeof(PIXEL_YC);
    // An effect without a history is let in when a call of the same size still fits after it.
    const size_t admits = call - picture + passing;
    const struct {
        const char *what;
        int effects, total_frames;
        size_t total_bytes;
        int filtering;  // effects that filter each frame after the first
    } cases[] = {
        // A call holds two pictures; one more must fit when an effect is let in.
        {"pictures for 7 of 12", 12, 8, (size_t)1 << 30, 7},
        {"pictures for all", 6, 40, (size_t)1 << 30, 6},
        {"bytes for 5 of 9", 9, 1000, 4 * kept + admits + kept / 2, 5},
        {"bytes for one of two", 2, 1000, admits + kept / 2, 1},
        {"bytes for none", 1, 1000, call / 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryCaps caps;
        caps.total_frames = c.total_frames;
        caps.total_bytes = c.total_bytes;
        use_guarded_memory(caps);
        EffectRegistry &r = plugin2_registry();
        r.set_threads(1);
        std::vector<int64_t> ids;
        for (int e = 0; e < c.effects; ++e)
            ids.push_back(new_effect_id());
        std::vector<bool> last_round;
        for (int n = 0; n < frames; ++n) {
            std::vector<bool> round;
            for (int64_t id : ids) {
                Picture out;
                ASSERT_TRUE(host->draw(id, n, clip[n], &out));
                // Filtered with its neighbour, or passed through untouched: nothing between.
                const bool with_previous = out == filtered[n];
                ASSERT_TRUE(with_previous || out == clip[n]) << "frame " << n << ": " << difference(filtered[n], out);
                round.push_back(n > 0 && with_previous);
                EXPECT_LE(r.bytes(), caps.total_bytes);
            }
            if (n == 0)
                continue;
            const int count = (int)std::count(round.begin(), round.end(), true);
            EXPECT_EQ(count, c.filtering) << "frame " << n;
            // The same effects each frame: an object is filtered steadily or not at all.
            if (n > 1) {
                EXPECT_EQ(round, last_round) << "frame " << n;
            }
            last_round = round;
        }
        EXPECT_LE(r.most_bytes(), caps.total_bytes);
        EXPECT_LE(r.most_frames(), caps.total_frames);
    }
    plugin2_registry().set_threads(EffectRegistry::default_threads());
    use_guarded_memory();
    EXPECT_TRUE(host->faults().empty());
}

// Effects drawn no more (the user went elsewhere in the project) give way to those drawn now:
// from the second frame of the new ones on, the new ones filter, and the old ones, drawn
// again, start afresh.
TEST(Auf2Memory, EffectsNoLongerDrawnGiveWayToThoseDrawnNow) {
    if (!plugin_linked())
        GTEST_SKIP() << "sets the linked-in plug-in's caps";
    MemoryCaps caps;
    caps.total_frames = 10;
    use_guarded_memory(caps);
    std::unique_ptr<Editor2Simulator> host = make_host();
    const Settings s = defaults();
    const std::vector<Picture> clip = moving_clip(4, 30, 16, 2, 71);
    EffectRegistry &r = plugin2_registry();
    std::vector<int64_t> old_ones, new_ones;
    for (int i = 0; i < 6; ++i) {
        old_ones.push_back(new_effect_id());
        new_ones.push_back(new_effect_id());
    }
    for (int n = 0; n < 3; ++n)
        for (int64_t id : old_ones)
            ASSERT_TRUE(host->draw(id, n, clip[n]));
    EXPECT_EQ(r.effects(), 6);
    for (int n = 0; n < 4; ++n)
        for (int64_t id : new_ones) {
            Picture out;
            ASSERT_TRUE(host->draw(id, n, clip[n], &out));
            if (n >= 2) {
                EXPECT_EQ(difference(reference_frame(clip, n, {n - 1}, s), out), "") << "frame " << n;
            }
        }
    for (int64_t id : new_ones)
        EXPECT_GT(r.find(id, Editor2Simulator::object_of(id))->held_frames(), 0);
    Picture out;
    ASSERT_TRUE(host->draw(old_ones[0], 3, clip[3], &out));
    EXPECT_EQ(difference(clip[3], out), "");
    EXPECT_LE(r.most_frames(), caps.total_frames);
    use_guarded_memory();
}

// The same picture size, more frames than an effect keeps: the effects drawn least recently
// keep only their last picture first, and each still filters its next frame.
TEST(Auf2Memory, OthersKeepTheirLastPictureBeforeAnyHistoryGoes) {
    if (!plugin_linked())
        GTEST_SKIP() << "looks inside the linked-in plug-in";
    MemoryCaps caps;
    caps.effect_frames = 3;
    caps.total_frames = 12;
    use_guarded_memory(caps);
    std::unique_ptr<Editor2Simulator> host = make_host();
    const Settings s = defaults();
    const std::vector<Picture> clip = moving_clip(5, 30, 16, 2, 72);
    EffectRegistry &r = plugin2_registry();
    std::vector<int64_t> e;
    for (int i = 0; i < 5; ++i) {
        e.push_back(new_effect_id());
        for (int n = 0; n < 4; ++n)
            ASSERT_TRUE(host->draw(e.back(), n, clip[n]));
    }
    auto held = [&](int64_t id) { return r.find(id, Editor2Simulator::object_of(id))->held_frame_numbers(); };
    EXPECT_LE(r.frames(), caps.total_frames);
    EXPECT_EQ(held(e[0]), std::vector<int>{3});
    EXPECT_EQ(held(e[4]), (std::vector<int>{1, 2, 3}));
    for (int64_t id : e) {
        Picture out;
        ASSERT_TRUE(host->draw(id, 4, clip[4], &out));
        EXPECT_EQ(difference(reference_frame(clip, 4, {3}, s), out), "");
    }
    use_guarded_memory();
}

int allocations_left = 0;
void *failing_alloc(size_t bytes) {
    return allocations_left-- > 0 ? guarded_memory().alloc(bytes) : nullptr;
}
void failing_release(void *block) { guarded_memory().release(block); }

// Out of memory, the picture passes through unchanged and the editor is told success, so the
// effects after this one and an output in progress go on.
TEST(Auf2Memory, AFailedAllocationPassesThePictureThrough) {
    if (!plugin_linked())
        GTEST_SKIP() << "replaces the linked-in plug-in's memory";
    std::unique_ptr<Editor2Simulator> host = make_host();
    const std::vector<Picture> clip = moving_clip(3, 30, 16, 2, 81);
    for (int allowed = 0; allowed < 2; ++allowed) {
        plugin2_registry().reset(MemoryCaps{}, ImageMemory{failing_alloc, failing_release});
        allocations_left = allowed;
        const int64_t id = new_effect_id();
        Picture out;
        EXPECT_TRUE(host->draw(id, 0, clip[0], &out)) << allowed << " allocations";
        EXPECT_EQ(difference(clip[0], out), "");
        // Memory back: the same effect works.
        allocations_left = 1000;
        ASSERT_TRUE(host->draw(id, 1, clip[1], &out));
        EXPECT_EQ(difference(reference_frame(clip, 1, {}, defaults()), out), "");
    }
    use_guarded_memory();
}

}  // namespace
