// Calls for different effects at once on different threads, as the editor may make them: each
// effect's pictures are those of its own forward playback. Under ThreadSanitizer (the tsan
// preset runs this suite) any shared state the calls touch without order shows as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "host2/plugin2.h"
#include "tests/auf2/auf2_guarded_memory.h"
#include "tests/auf2/auf2_support.h"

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
// others give way or waits for room: histories are cut while the other thread draws. Every
// picture is still that of its frame with the frame before it, or alone, and the caps hold
// at every moment, counting what the running calls claimed.
TEST(Auf2Threads, EffectsGiveWayWhileOthersDraw) {
    if (!plugin_linked())
        GTEST_SKIP() << "sets the linked-in plug-in's caps";
    std::unique_ptr<Editor2Simulator> host = make_host();
    const int frames = 8, effects = 4;
    const Settings s = defaults();
    const std::vector<Picture> clip = moving_clip(frames, 32, 18, 2, 91);
    std::vector<Picture> with_previous, alone;
    for (int n = 0; n < frames; ++n) {
        with_previous.push_back(reference_frame(clip, n, {n - 1}, s));
        alone.push_back(reference_frame(clip, n, {}, s));
    }
    use_guarded_memory();
    plugin2_registry().set_threads(1);
    const int64_t probe = new_effect_id();
    host->draw(probe, 0, clip[0]);
    const size_t call = plugin2_registry().find(probe, Editor2Simulator::object_of(probe))->call_bytes(32, 18);
    const struct {
        int effect_frames, total_frames;
        size_t total_bytes;
    } cases[] = {{3, 7, (size_t)1 << 30}, {4, 1000, call * 3}, {4, 1000, call + call / 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.total_frames) + " pictures, " + std::to_string(c.total_bytes) + " bytes");
        MemoryCaps caps;
        caps.effect_frames = c.effect_frames;
        caps.total_frames = c.total_frames;
        caps.total_bytes = c.total_bytes;
        use_guarded_memory(caps);
        plugin2_registry().set_threads(1);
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
        EXPECT_LE(plugin2_registry().most_frames(), caps.total_frames);
        EXPECT_LE(plugin2_registry().most_bytes(), caps.total_bytes);
    }
    plugin2_registry().set_threads(EffectRegistry::default_threads());
    use_guarded_memory();
}

// One call's bands on several threads: every picture is that of one thread, whatever the
// count, for bands cut short by the picture's end, pictures of one band, unfiltered margins
// wider than a band, the motion display and no motion threshold; through forward playback,
// a frame drawn again and a frame whose input changed. The pool's working rows count in the
// registry's bytes, one band's worth per thread besides the caller.
TEST(Auf2Threads, AnyNumberOfThreadsGivesTheOneThreadPicture) {
    if (!plugin_linked())
        GTEST_SKIP() << "sets the linked-in plug-in's threads";
    std::unique_ptr<Editor2Simulator> host = make_host();
    EffectRegistry &r = plugin2_registry();
    const std::vector<std::pair<int, int>> sizes = {{48, 26}, {61, 130}, {33, 257}, {200, 192}};
    const std::vector<Settings> table = {defaults(), {6, 0, 0, 24, true, true}, {2, 5, 3, 9, false, false},
                                         {3, 70, 0, 24, true, false}, {0, 0, 0, 0, true, false}};
    // Frames drawn in turn, and the input each gets (frame 3 again, from another picture).
    const std::vector<std::pair<int, int>> calls = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {2, 2}, {3, 4}, {4, 5}};
    std::map<std::string, Picture> one_thread;
    for (int threads : {1, 2, 3, 8}) {
        r.reset();
        r.set_threads(threads);
        std::vector<int64_t> ids;
        for (const auto &size : sizes) {
            const std::vector<Picture> clip = moving_clip(6, size.first, size.second, 5, 31 + size.second);
            for (const Settings &s : table) {
                const std::string what = s.key() + " " + std::to_string(size.first) + "x" + std::to_string(size.second);
                ids.push_back(new_effect_id());
                s.apply(*host, ids.back());
                for (size_t c = 0; c < calls.size(); ++c) {
                    Picture out;
                    ASSERT_TRUE(host->draw(ids.back(), calls[c].first, clip[calls[c].second], &out)) << what;
                    const std::string key = what + " call " + std::to_string(c);
                    if (threads == 1)
                        one_thread[key] = out;
                    else
                        EXPECT_EQ(difference(one_thread[key], out), "") << key << ", " << threads << " threads";
                }
            }
        }
        size_t held = 0;
        for (int64_t id : ids)
            held += r.find(id, Editor2Simulator::object_of(id))->bytes();
        EXPECT_EQ(r.bytes(), held + (size_t)(std::min(threads, 8) - 1) * slice_scratch_bytes(Effect::BAND_ROWS, 200))
            << threads << " threads";
    }
    r.set_threads(EffectRegistry::default_threads());
    r.reset();
    EXPECT_TRUE(host->faults().empty());
}

}  // namespace
