// The two-thread path gives the single-thread picture: random settings, geometries and frame
// orders, run once with the multithread box off and once on, compared frame by frame. And a
// stress run of many small frames under a watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/callbacks.h"
#include "tests/auf/two_thread_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

using hostsim::HostSimulator;
using hostsim::Image;
using twothread::Settings;

// One step of a run: an optional settings change, made in both runs alike (the reference
// keeps the multithread box off but reports the change too), then a frame.
struct Step {
    int frame;
    int change;  // -1: none; 0..3 a slider; 4..8 a check box (index - 4)
    int value;
};

std::vector<Step> random_steps(testsupport::Rng &rng, int count, int frames, int h) {
    std::vector<Step> steps;
    int n = rng.range(0, frames - 1);
    for (int i = 0; i < count; ++i) {
        int how = rng.range(0, 9);
        if (how < 6)
            n = n + 1 < frames ? n + 1 : 0;  // forward, as in playback
        else if (how < 8)
            n = rng.range(0, frames - 1);  // a jump
        // else: the same frame again
        Step step{n, -1, 0};
        if (rng.range(0, 3) == 0) {
            step.change = rng.range(0, 8);
            if (step.change < TRACK_COUNT) {
                const int maximum[TRACK_COUNT] = {6, 64, 64, 256};
                step.value = step.change == TRACK_TOP || step.change == TRACK_BOTTOM
                                 ? rng.range(0, h + 1)
                                 : rng.range(0, maximum[step.change]);
            } else {
                step.value = rng.range(0, 1);
            }
        }
        steps.push_back(step);
    }
    return steps;
}

struct Geometry {
    int w, h, stride;
};

// Runs the steps on a fresh simulator and returns every output. With `two_threads` the
// multithread box follows the steps (starting on) and each frame is checked: the worker ran
// exactly when the two-thread path was due, the job slot is idle afterwards, and the host
// thread holds plugin_worker()->processing_lock.
std::vector<Image> run(const Settings &settings, hostsim::ClipSource &clip,
                       const std::vector<Step> &steps, bool two_threads,
                       std::vector<std::vector<int>> *fetches) {
    HostSimulator host(GetFilterTable);
    host.keep_log(true);  // the test reads the service calls
    host.set_source(&clip);
    twothread::apply(host, settings);
    host.set_check(CHECK_MULTITHREAD, two_threads ? 1 : 0, false);
    EXPECT_EQ(host.init(), TRUE);
    EXPECT_TRUE(worker_available(plugin_worker()));
    std::vector<Image> outputs;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << " frame " << step.frame);
        if (step.change >= TRACK_COUNT) {
            int index = step.change - TRACK_COUNT;
            int value = index == CHECK_MULTITHREAD && !two_threads ? 0 : step.value;
            host.set_check(index, value);
        } else if (step.change >= 0) {
            host.set_track(step.change, step.value);
        }
        bool due = host.check(CHECK_MULTITHREAD) && host.track(TRACK_MOTION) > 0;
        long loops_before = worker_testing::loop_count(plugin_worker());
        host.clear_log();
        Image out;
        EXPECT_EQ(host.process(step.frame, &out), TRUE);
        outputs.push_back(out);
        fetches->push_back(host.fetched_frames());
        if (due)
            EXPECT_GE(worker_testing::loop_count(plugin_worker()) - loops_before, 2) << "the worker took both jobs";
        else
            EXPECT_EQ(worker_testing::loop_count(plugin_worker()), loops_before) << "the worker stayed parked";
        EXPECT_EQ(worker_testing::job_state(plugin_worker()), JOB_IDLE);
        EXPECT_FALSE(twothread::lock_free_elsewhere()) << "the host thread keeps the lock";
    }
    EXPECT_EQ(host.exit(), TRUE);
    return outputs;
}

class TwoThread : public testing::TestWithParam<Geometry> {};

TEST_P(TwoThread, SamePictureAsOneThread) {
    const Geometry g = GetParam();
    const uint64_t seed = testsupport::test_seed() + (uint64_t)(g.w * 1000 + g.h * 10 + g.stride);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    testsupport::Rng rng(seed);
    for (int round = 0; round < 4; ++round) {
        hostsim::ClipSource clip(twothread::random_clip(rng, 6, g.w, g.h, g.stride));
        Settings settings = twothread::random_settings(rng, g.h);
        if (round < 2) {
            // The SIMD blends with one map and with two, whose groups of four pixels would
            // meet the first row of the other thread's block past the last row of this one.
            settings.check[CHECK_SIMD] = 1;
            settings.check[CHECK_NEXT_FRAME] = round;
            if (settings.track[TRACK_MOTION] == 0)
                settings.track[TRACK_MOTION] = 24;
        }
        std::vector<Step> steps = random_steps(rng, 14, clip.frame_count(), g.h);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << twothread::describe(settings));
        std::vector<std::vector<int>> fetched_one, fetched_two;
        std::vector<Image> one = run(settings, clip, steps, false, &fetched_one);
        std::vector<Image> two = run(settings, clip, steps, true, &fetched_two);
        ASSERT_EQ(one.size(), two.size());
        for (size_t i = 0; i < one.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i << " frame " << steps[i].frame);
            ASSERT_EQ(twothread::first_difference(one[i], two[i]), "");
            ASSERT_EQ(fetched_one[i], fetched_two[i]) << "the same neighbour frames were fetched";
        }
    }
}

std::string geometry_name(const testing::TestParamInfo<Geometry> &info) {
    return "w" + std::to_string(info.param.w) + "_h" + std::to_string(info.param.h) + "_stride" +
           std::to_string(info.param.stride);
}

INSTANTIATE_TEST_SUITE_P(Geometries, TwoThread,
                         testing::Values(Geometry{1, 1, 1}, Geometry{3, 1, 3}, Geometry{3, 1, 5},
                                         Geometry{16, 2, 16},
                                         Geometry{7, 2, 10}, Geometry{5, 5, 5}, Geometry{13, 5, 16},
                                         Geometry{17, 6, 17}, Geometry{31, 9, 36},
                                         Geometry{33, 7, 33}, Geometry{64, 3, 64}),
                         geometry_name);

// Fails the run with a message, instead of hanging, when no frame completes for `limit`.
class Watchdog {
  public:
    Watchdog(std::chrono::seconds limit) : thread_([this, limit] { watch(limit); }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }
    void tick() { progress_.fetch_add(1); }

  private:
    void watch(std::chrono::seconds limit) {
        long seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            long now_seen = progress_.load();
            auto now = std::chrono::steady_clock::now();
            if (now_seen != seen) {
                seen = now_seen;
                since = now;
            } else if (now - since > limit) {
                fprintf(stderr,
                        "watchdog: step %ld has not finished after %lld s (worker loops %ld, "
                        "lowpass waits %ld); aborting instead of hanging\n",
                        seen, (long long)limit.count(), worker_testing::loop_count(plugin_worker()),
                        worker_testing::lowpass_waits(plugin_worker()));
                fflush(stderr);
                std::abort();
            }
        }
    }
    std::atomic<long> progress_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(TwoThreadStress, ThousandsOfSmallFramesWithSettingsToggled) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    testsupport::Rng rng(seed);
    hostsim::ClipSource clip(twothread::random_clip(rng, 5, 16, 8, 16));
    Watchdog watchdog(std::chrono::seconds(10));
    int two_thread_frames = 0;
    for (int session = 0; session < 4; ++session) {
        HostSimulator host(GetFilterTable);
        host.keep_log(true);  // the test reads the service calls
        host.set_source(&clip);
        host.set_check(CHECK_MULTITHREAD, 1, false);
        ASSERT_EQ(host.init(), TRUE);
        for (int i = 0; i < 750; ++i) {
            switch (rng.range(0, 7)) {
            case 0:
                host.set_check(CHECK_MULTITHREAD, rng.range(0, 1));
                break;
            case 1:
                host.set_check(rng.range(0, CHECK_COUNT - 1), rng.range(0, 1));
                break;
            case 2:
                host.set_track(TRACK_MOTION, rng.range(0, 4) == 0 ? 0 : rng.range(1, 256));
                break;
            case 3:
                host.set_track(rng.range(TRACK_TAP, TRACK_BOTTOM), rng.range(0, 6));
                break;
            default:
                break;
            }
            two_thread_frames += host.check(CHECK_MULTITHREAD) && host.track(TRACK_MOTION) > 0;
            ASSERT_EQ(host.process(rng.range(0, clip.frame_count() - 1)), TRUE) << "frame " << i;
            ASSERT_EQ(worker_testing::job_state(plugin_worker()), JOB_IDLE) << "frame " << i;
            watchdog.tick();
        }
        host.clear_log();
        ASSERT_EQ(host.exit(), TRUE);
        EXPECT_EQ(worker_testing::last_exit_code(plugin_worker()), 0);
        watchdog.tick();
    }
    EXPECT_GT(two_thread_frames, 1000) << "most frames took the two-thread path";
}

// Keeps this thread, and the threads it creates meanwhile (the worker among them), on one
// core, so that the two threads of a frame only ever take turns.
class OneCore {
  public:
    OneCore() {
#if defined(_WIN32)
        DWORD_PTR system = 0;
        pinned_ = GetProcessAffinityMask(GetCurrentProcess(), &previous_, &system) &&
                  SetProcessAffinityMask(GetCurrentProcess(), previous_ & (~previous_ + 1));
#else
        cpu_set_t one;
        CPU_ZERO(&one);
        int cpu = sched_getcpu();
        CPU_SET(cpu < 0 ? 0 : cpu, &one);
        pinned_ = sched_getaffinity(0, sizeof previous_, &previous_) == 0 &&
                  sched_setaffinity(0, sizeof one, &one) == 0;
#endif
    }
    ~OneCore() {
        if (!pinned_)
            return;
#if defined(_WIN32)
        SetProcessAffinityMask(GetCurrentProcess(), previous_);
#else
        sched_setaffinity(0, sizeof previous_, &previous_);
#endif
    }
    bool pinned() const { return pinned_; }

  private:
    bool pinned_ = false;
#if defined(_WIN32)
    DWORD_PTR previous_ = 0;
#else
    cpu_set_t previous_;
#endif
};

// At every preemption point of the hand-off: nothing, a yield, or a sleep of up to 200 us,
// at random, from a generator per thread.
std::atomic<uint64_t> preemption_seed{0};
void random_preemption() {
    thread_local uint64_t state = 0;
    if (state == 0)
        state = preemption_seed.fetch_add(0x9E3779B97F4A7C15) | 1;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    switch (state % 8) {
    case 0:
    case 1:
    case 2:
        break;
    case 3:
    case 4:
    case 5:
        std::this_thread::yield();
        break;
    default:
        std::this_thread::sleep_for(std::chrono::microseconds(1 + (state >> 8) % 200));
        break;
    }
}

// The hand-off under forced preemption: host thread and worker on one core, and a random
// yield or sleep at every step of the hand-off, the gate and the worker loop, over many
// frames with the multithread box turned off and on now and then. Every frame gives the
// single-thread picture, leaves the job slot idle and the worker stopped, and no wait
// hangs (the watchdog aborts instead).
TEST(TwoThreadPreempted, FramesOnOneCoreWithRandomSleepsAtEveryStep) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    testsupport::Rng rng(seed);
    hostsim::ClipSource clip(twothread::random_clip(rng, 5, 13, 7, 13));
    const int frames = 600;
    std::vector<int> order;
    std::vector<int> multithread;
    for (int i = 0; i < frames; ++i) {
        order.push_back(rng.range(0, clip.frame_count() - 1));
        multithread.push_back(rng.range(0, 9) != 0);
    }
    std::vector<Image> reference;
    {
        HostSimulator host(GetFilterTable);
        host.keep_log(true);  // the test reads the service calls
        host.set_source(&clip);
        host.set_check(CHECK_SIMD, 1, false);
        ASSERT_EQ(host.init(), TRUE);
        for (int n : order) {
            Image out;
            ASSERT_EQ(host.process(n, &out), TRUE);
            reference.push_back(out);
        }
        ASSERT_EQ(host.exit(), TRUE);
    }

    Watchdog watchdog(std::chrono::seconds(60));
    OneCore one_core;
    ASSERT_TRUE(one_core.pinned()) << "cannot keep the threads on one core";
    preemption_seed = seed;
    plugin_worker()->thread_record.preemption_hook = random_preemption;
    int two_thread_frames = 0;
    for (int session = 0, i = 0; session < 2; ++session) {
        HostSimulator host(GetFilterTable);
        host.keep_log(true);  // the test reads the service calls
        host.set_source(&clip);
        host.set_check(CHECK_SIMD, 1, false);
        host.set_check(CHECK_MULTITHREAD, 1, false);
        ASSERT_EQ(host.init(), TRUE);
        for (int end = (session + 1) * frames / 2; i < end; ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i);
            if (host.check(CHECK_MULTITHREAD) != multithread[i])
                host.set_check(CHECK_MULTITHREAD, multithread[i]);
            long loops = worker_testing::loop_count(plugin_worker());
            Image out;
            ASSERT_EQ(host.process(order[i], &out), TRUE);
            ASSERT_EQ(twothread::first_difference(reference[i], out), "");
            if (multithread[i]) {
                ++two_thread_frames;
                ASSERT_GE(worker_testing::loop_count(plugin_worker()) - loops, 2) << "the worker took both jobs";
            }
            ASSERT_EQ(worker_testing::job_state(plugin_worker()), JOB_IDLE);
            ASSERT_TRUE(twothread::within(std::chrono::milliseconds(5000),
                                          [] { return worker_testing::worker_stopped(plugin_worker()); }))
                << "the worker stops after the frame";
            host.clear_log();
            watchdog.tick();
        }
        ASSERT_EQ(host.exit(), TRUE);
        EXPECT_EQ(worker_testing::last_exit_code(plugin_worker()), 0);
        watchdog.tick();
    }
    plugin_worker()->thread_record.preemption_hook = nullptr;
    EXPECT_GT(two_thread_frames, frames / 2);
}

}  // namespace
