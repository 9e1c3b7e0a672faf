// Memory: bounded by the caps, flat over a long run of many effects, freed least recently
// drawn first; a failed allocation fails the call and leaves the picture as it was.
#include <gtest/gtest.h>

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

TEST(Auf2Memory, TheLeastRecentlyDrawnEffectsGiveWayFirst) {
    if (!plugin_linked())
        GTEST_SKIP() << "looks inside the linked-in plug-in";
    MemoryCaps caps;
    caps.effect_frames = 2;
    caps.total_frames = 9;
    use_guarded_memory(caps);
    std::unique_ptr<Editor2Simulator> host = make_host();
    const Settings s = defaults();
    const std::vector<Picture> clip = moving_clip(4, 30, 16, 2, 71);
    EffectRegistry &r = plugin2_registry();
    auto held = [&](int64_t id) { return r.find(id) ? r.find(id)->held_frame_numbers() : std::vector<int>{-1}; };
    std::vector<int64_t> e;
    for (int i = 0; i < 6; ++i) {
        e.push_back(new_effect_id());
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE(host->draw(e.back(), n, clip[n]));
    }
    // Two frames each would be twelve: the three drawn first keep only their last one.
    EXPECT_EQ(r.frames(), 9);
    EXPECT_EQ(r.effects(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(held(e[i]), i < 3 ? std::vector<int>{2} : (std::vector<int>{1, 2})) << "effect " << i;
    // The last picture still serves the next frame of forward playback.
    Picture out;
    ASSERT_TRUE(host->draw(e[0], 3, clip[3], &out));
    EXPECT_EQ(difference(reference_frame(clip, 3, {2}, s), out), "");

    // Six more effects: once every other effect is down to one picture, the least recently
    // drawn go whole.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(host->draw(new_effect_id(), 0, clip[0]));
    EXPECT_EQ(r.frames(), 9);
    EXPECT_EQ(r.effects(), 9);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(r.find(e[i]), nullptr) << "effect " << i;
    EXPECT_EQ(held(e[0]), std::vector<int>{3});
    EXPECT_EQ(held(e[4]), std::vector<int>{2});
    // A freed effect drawn again starts afresh: frame 3 has no neighbour.
    ASSERT_TRUE(host->draw(e[1], 3, clip[3], &out));
    EXPECT_EQ(difference(reference_frame(clip, 3, {}, s), out), "");

    // The byte cap: room for two and a half effects that have drawn two frames.
    caps.total_frames = 1000;
    use_guarded_memory(caps);
    for (int n = 0; n < 2; ++n)
        ASSERT_TRUE(host->draw(e[0], n, clip[n]));
    caps.total_bytes = r.find(e[0])->bytes() * 5 / 2;
    use_guarded_memory(caps);
    for (int64_t id : e)
        for (int n = 0; n < 2; ++n)
            ASSERT_TRUE(host->draw(id, n, clip[n]));
    EXPECT_LE(r.bytes(), caps.total_bytes);
    EXPECT_LT(r.effects(), 6);
    EXPECT_EQ(held(e[5]), (std::vector<int>{0, 1}));
    use_guarded_memory();
}

int allocations_left = 0;
void *failing_alloc(size_t bytes) {
    return allocations_left-- > 0 ? guarded_memory().alloc(bytes) : nullptr;
}
void failing_release(void *block) { guarded_memory().release(block); }

TEST(Auf2Memory, AFailedAllocationFailsTheCallAndKeepsThePicture) {
    if (!plugin_linked())
        GTEST_SKIP() << "replaces the linked-in plug-in's memory";
    std::unique_ptr<Editor2Simulator> host = make_host();
    const std::vector<Picture> clip = moving_clip(3, 30, 16, 2, 81);
    for (int allowed = 0; allowed < 2; ++allowed) {
        plugin2_registry().reset(MemoryCaps{}, ImageMemory{failing_alloc, failing_release});
        allocations_left = allowed;
        const int64_t id = new_effect_id();
        Picture out;
        EXPECT_FALSE(host->draw(id, 0, clip[0], &out)) << allowed << " allocations";
        EXPECT_EQ(difference(clip[0], out), "");
        // Memory back: the same effect works.
        allocations_left = 1000;
        ASSERT_TRUE(host->draw(id, 1, clip[1], &out));
        EXPECT_EQ(difference(reference_frame(clip, 1, {}, defaults()), out), "");
    }
    use_guarded_memory();
}

}  // namespace
