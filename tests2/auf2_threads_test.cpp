// Calls for different effects at once on different threads, as the editor may make them: each
// effect's pictures are those of its own forward playback. Under ThreadSanitizer (the tsan
// preset runs this suite) any shared state the calls touch without order shows as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host2/plugin2.h"
#include "tests2/auf2_guarded_memory.h"
#include "tests2/auf2_support.h"

namespace {

using namespace auf2test;

TEST(Auf2Threads, TwoThreadsDrawingTwoEffectsAtOnce) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    ASSERT_TRUE(host->ok()) << host->error();
    const int frames = 12, rounds = 3;
    const Settings s = defaults();
    const std::vector<std::vector<Picture>> clips = {moving_clip(frames, 48, 26, 2, 51),
                                                     moving_clip(frames, 48, 26, 3, 52)};
    std::vector<std::vector<Picture>> expected;
    for (const auto &clip : clips)
        expected.push_back(reference_playback(clip, s));
    const int64_t ids[2] = {new_effect_id(), new_effect_id()};
    for (int64_t id : ids)
        s.apply(*host, id);

    std::atomic<int> ready{0};
    std::string errors[2];
    auto play = [&](int t) {
        ++ready;
        while (ready < 2) {
        }
        // Each round replays from the start: frame 0 has no neighbour again, since the history
        // holds the last frames only.
        for (int round = 0; round < rounds; ++round)
            for (int n = 0; n < frames; ++n) {
                Picture out;
                if (!host->draw(ids[t], n, clips[t][n], &out)) {
                    errors[t] = "draw failed at frame " + std::to_string(n);
                    return;
                }
                const std::string diff = difference(expected[t][n], out);
                if (!diff.empty() && round == 0) {
                    errors[t] = "frame " + std::to_string(n) + ": " + diff;
                    return;
                }
            }
    };
    std::thread a(play, 0), b(play, 1);
    a.join();
    b.join();
    EXPECT_TRUE(errors[0].empty()) << "effect 0: " << errors[0];
    EXPECT_TRUE(errors[1].empty()) << "effect 1: " << errors[1];
    EXPECT_TRUE(host->faults().empty());
}

// Both threads draw the same effect: its own lock serialises them, so each call sees a whole
// history, and every picture is that of the frame with the frame before it, with the frame
// after it (the other thread ran ahead), or alone.
TEST(Auf2Threads, TwoThreadsDrawingOneEffectAreSerialised) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    const int frames = 10;
    const Settings s = defaults();
    const std::vector<Picture> clip = moving_clip(frames, 40, 20, 2, 61);
    const int64_t id = new_effect_id();
    s.apply(*host, id);
    // Made here: the 32-bit plug-in has one instance, for one thread.
    std::vector<Picture> with_previous, with_next, alone;
    for (int n = 0; n < frames; ++n) {
        with_previous.push_back(reference_frame(clip, n, {n - 1}, s));
        with_next.push_back(reference_frame(clip, n, {n + 1}, s));
        alone.push_back(reference_frame(clip, n, {}, s));
    }
    std::atomic<int> wrong{0};
    auto play = [&] {
        for (int n = 0; n < frames; ++n) {
            Picture out;
            if (!host->draw(id, n, clip[n], &out) ||
                (out != with_previous[n] && out != with_next[n] && out != alone[n]))
                ++wrong;
        }
    };
    std::thread a(play), b(play);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Two threads each drawing effects of their own under caps so small that every call makes
// others give way: histories are cut and effects freed while the other thread draws. Every
// picture is still that of its frame with the frame before it, or alone.
TEST(Auf2Threads, EffectsGiveWayWhileOthersDraw) {
    if (!plugin_linked())
        GTEST_SKIP() << "sets the linked-in plug-in's caps";
    MemoryCaps caps;
    caps.effect_frames = 3;
    caps.total_frames = 7;
    use_guarded_memory(caps);
    std::unique_ptr<Editor2Simulator> host = make_host();
    const int frames = 8, effects = 4;
    const Settings s = defaults();
    const std::vector<Picture> clip = moving_clip(frames, 32, 18, 2, 91);
    std::vector<Picture> with_previous, alone;
    for (int n = 0; n < frames; ++n) {
        with_previous.push_back(reference_frame(clip, n, {n - 1}, s));
        alone.push_back(reference_frame(clip, n, {}, s));
    }
    std::vector<int64_t> ids;
    for (int i = 0; i < 2 * effects; ++i) {
        ids.push_back(new_effect_id());
        s.apply(*host, ids.back());
    }
    std::atomic<int> wrong{0};
    auto play = [&](int t) {
        for (int n = 0; n < frames; ++n)
            for (int e = 0; e < effects; ++e) {
                Picture out;
                if (!host->draw(ids[t * effects + e], n, clip[n], &out) ||
                    (out != with_previous[n] && out != alone[n]))
                    ++wrong;
            }
    };
    std::thread a(play, 0), b(play, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(plugin2_registry().frames(), caps.total_frames);
    use_guarded_memory();
}

}  // namespace
