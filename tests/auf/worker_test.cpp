// The worker's life: created suspended, parked between frames, stopped with exit code 0,
// the host thread reaching H2 before the worker ran, and a failed creation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/callbacks.h"
#include "tests/support/clips.h"
#include "tests/auf/two_thread_support.h"

namespace {

using hostsim::HostSimulator;
using hostsim::Image;
using std::chrono::milliseconds;

// within() polls every 200 us and returns as soon as the condition holds, so this only bounds a
// failing wait. It serves both as the wait for the worker to stop and as the helper's wait for the
// host thread to block in H2.
const milliseconds kPark(2000);  // how long a worker may take to reach its gate
const milliseconds kQuiet(50);   // how long a parked worker is watched

// The clip and the single-thread pictures the two-thread runs must match.
struct Reference {
    // The test's own simulators read from this member clip, so each Reference must outlive the
    // runs that use it.
    hostsim::ClipSource clip{testsupport::moving_square_clip(5, 23, 9, 27, 5, 3, 7)};
    std::vector<Image> pictures;

    // Processes the frames in the given order, with the next-frame box on and the multithread box
    // off, and keeps each output. Tests compare their i-th output with pictures[i], so they must
    // process the same frames in the same order.
    explicit Reference(const std::vector<int> &frames) {
        HostSimulator host(GetFilterTable);
        host.set_source(&clip);
        host.set_check(CHECK_NEXT_FRAME, 1, false);
        host.init();
        for (int n : frames) {
            Image out;
            EXPECT_EQ(host.process(n, &out), TRUE);
            pictures.push_back(out);
        }
        // The worker and core state are reached through plugin_worker() and plugin_core() in every
        // session, so the reference session is ended before the test starts its own.
        host.exit();
    }
};

// Watches the parked worker for a while: it stays stopped and takes no look at the job.
void expect_parked_and_quiet() {
    // After a two-thread frame the worker may still be on its way to its gate, so the loop count
    // is read only once it has stopped.
    ASSERT_TRUE(twothread::within(kPark, [] { return worker_testing::worker_stopped(plugin_worker()); }))
        << "the worker did not stop";
    long loops = worker_testing::loop_count(plugin_worker());
    // If the loop count changes during this sleep, the worker looked at the job slot while it
    // should have been parked.
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(worker_testing::loop_count(plugin_worker()), loops) << "the worker ran between frames";
    EXPECT_TRUE(worker_testing::worker_stopped(plugin_worker()));
    EXPECT_EQ(worker_testing::job_state(plugin_worker()), JOB_IDLE);
    EXPECT_FALSE(twothread::lock_free_elsewhere()) << "the host thread keeps the lock";
}

TEST(Worker, ExitWithoutAnyFrameEndsTheNeverRunWorkerWithCodeZero) {
    HostSimulator host(GetFilterTable);
    ASSERT_EQ(host.init(), TRUE);
    ASSERT_TRUE(worker_available(plugin_worker()));
    expect_parked_and_quiet();
    // The worker is created suspended, so before any frame it has made no pass through its loop.
    EXPECT_EQ(worker_testing::loop_count(plugin_worker()), 0) << "created suspended, it never looked at the job";
    ASSERT_EQ(host.exit(), TRUE);
    EXPECT_EQ(worker_testing::last_exit_code(plugin_worker()), 0);
    // Exit posts JOB_QUIT and resumes the worker. It makes exactly one pass, which sees the quit,
    // so the count goes from 0 to 1.
    EXPECT_EQ(worker_testing::loop_count(plugin_worker()), 1) << "one look, at JOB_QUIT, then the end";
    EXPECT_EQ(worker_testing::job_state(plugin_worker()), JOB_QUIT) << "the final state stays";
    EXPECT_EQ(plugin_worker()->worker_thread, nullptr);
    EXPECT_FALSE(worker_available(plugin_worker()));
}

TEST(Worker, ParkedBetweenTwoThreadFramesAndAfterMultithreadIsTurnedOff) {
    // Frames 2 and 3 come back after the box is turned off, so the same pictures are checked on
    // both paths.
    const std::vector<int> frames = {1, 2, 3, 4, 2, 3};
    Reference reference(frames);
    HostSimulator host(GetFilterTable);
    host.set_source(&reference.clip);
    host.set_check(CHECK_NEXT_FRAME, 1, false);
    host.set_check(CHECK_MULTITHREAD, 1, false);
    ASSERT_EQ(host.init(), TRUE);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << frames[i]);
        // From the fourth step on the box is off. Frames 4, 2 and 3 must then leave the loop count
        // unchanged and still match the reference.
        if (i == 3)
            host.set_check(CHECK_MULTITHREAD, 0);
        long loops = worker_testing::loop_count(plugin_worker());
        Image out;
        ASSERT_EQ(host.process(frames[i], &out), TRUE);
        EXPECT_EQ(twothread::first_difference(reference.pictures[i], out), "");
        // On a two-thread frame the worker takes both jobs, so it passes through its loop at least
        // twice.
        if (i < 3)
            EXPECT_GE(worker_testing::loop_count(plugin_worker()) - loops, 2) << "a two-thread frame";
        else
            EXPECT_EQ(worker_testing::loop_count(plugin_worker()), loops) << "a single-thread frame";
        expect_parked_and_quiet();
    }
    ASSERT_EQ(host.exit(), TRUE);
    EXPECT_EQ(worker_testing::last_exit_code(plugin_worker()), 0);
}

TEST(Worker, HostReachesTheLowPassWaitBeforeTheWorkerRan) {
    const std::vector<int> frames = {1, 2};
    Reference reference(frames);
    HostSimulator host(GetFilterTable);
    host.set_source(&reference.clip);
    host.set_check(CHECK_NEXT_FRAME, 1, false);
    host.set_check(CHECK_MULTITHREAD, 1, false);
    ASSERT_EQ(host.init(), TRUE);
    // An extra suspension keeps the worker stopped after H1's resume, so the host thread
    // finds JOB_LOWPASS in H2; a helper lifts it once the host has waited there.
    worker_testing::hold_worker(plugin_worker());
    std::atomic<bool> host_waited{false};
    // Set to -1 until the helper stores the count at release time. The expected 0 shows the worker
    // had not run before the host thread waited.
    std::atomic<long> loops_when_released{-1};
    std::thread helper([&] {
        host_waited = twothread::within(kPark, [] { return worker_testing::lowpass_waits(plugin_worker()) > 0; });
        loops_when_released = worker_testing::loop_count(plugin_worker());
        worker_testing::release_worker(plugin_worker());
    });
    Image out;
    // This call blocks in H2 until the helper releases the worker.
    ASSERT_EQ(host.process(frames[0], &out), TRUE);
    helper.join();
    EXPECT_TRUE(host_waited) << "the host thread never waited in H2";
    EXPECT_EQ(loops_when_released, 0) << "the worker had looked at the job before H2 waited";
    EXPECT_GT(worker_testing::lowpass_waits(plugin_worker()), 0);
    EXPECT_EQ(twothread::first_difference(reference.pictures[0], out), "");
    EXPECT_EQ(worker_testing::job_state(plugin_worker()), JOB_IDLE);
    // The protocol's suspensions still balance: parked after the frame, and the next frame
    // runs normally.
    expect_parked_and_quiet();
    // This frame runs with no extra hold, so it checks that the suspend and resume counts still
    // balance.
    ASSERT_EQ(host.process(frames[1], &out), TRUE);
    EXPECT_EQ(twothread::first_difference(reference.pictures[1], out), "");
    ASSERT_EQ(host.exit(), TRUE);
    EXPECT_EQ(worker_testing::last_exit_code(plugin_worker()), 0);
}

TEST(Worker, FailedCreationTakesTheSingleThreadPathAndSkipsTheStop) {
    const std::vector<int> frames = {1, 2, 3};
    Reference reference(frames);
    {
        HostSimulator host(GetFilterTable);
        host.set_source(&reference.clip);
        host.set_check(CHECK_NEXT_FRAME, 1, false);
        host.set_check(CHECK_MULTITHREAD, 1, false);
        // Only the next start-up fails. The block below then checks that init still reports
        // success, that frames take the single-thread path, and that exit waits for no worker.
        worker_testing::fail_next_creation(plugin_worker());
        ASSERT_EQ(host.init(), TRUE) << "start-up succeeds without a worker";
        EXPECT_EQ(plugin_worker()->worker_thread, nullptr);
        EXPECT_FALSE(worker_available(plugin_worker()));
        for (size_t i = 0; i < frames.size(); ++i) {
            Image out;
            ASSERT_EQ(host.process(frames[i], &out), TRUE);
            EXPECT_EQ(twothread::first_difference(reference.pictures[i], out), "") << frames[i];
            EXPECT_FALSE(twothread::lock_free_elsewhere()) << "the host thread keeps the lock";
        }
        EXPECT_EQ(worker_testing::loop_count(plugin_worker()), 0);
        ASSERT_EQ(host.exit(), TRUE);
        EXPECT_EQ(worker_testing::job_state(plugin_worker()), JOB_IDLE) << "no JOB_QUIT was posted";
        // -1 means exit waited for no worker thread.
        EXPECT_EQ(worker_testing::last_exit_code(plugin_worker()), -1) << "no worker was waited for";
    }
    // The failure was for one start-up only.
    HostSimulator host(GetFilterTable);
    ASSERT_EQ(host.init(), TRUE);
    EXPECT_TRUE(worker_available(plugin_worker()));
    ASSERT_EQ(host.exit(), TRUE);
    EXPECT_EQ(worker_testing::last_exit_code(plugin_worker()), 0);
}

TEST(Worker, FrameFromAnotherThreadRunsSingleThreaded) {
    const std::vector<int> frames = {1};
    Reference reference(frames);
    HostSimulator host(GetFilterTable);
    host.set_source(&reference.clip);
    host.set_check(CHECK_NEXT_FRAME, 1, false);
    host.set_check(CHECK_MULTITHREAD, 1, false);
    ASSERT_EQ(host.init(), TRUE);
    Image out;
    BOOL result = FALSE;
    // The frame runs on a thread other than the one that ran init, which holds the lock, so the
    // frame must fall back to a single thread. Joining before reading result makes the other
    // thread's write visible here.
    std::thread other([&] { result = host.process(frames[0], &out); });
    other.join();
    ASSERT_EQ(result, TRUE);
    EXPECT_EQ(twothread::first_difference(reference.pictures[0], out), "");
    EXPECT_EQ(worker_testing::loop_count(plugin_worker()), 0) << "the lock held by the init thread was not used";
    // The other thread neither took nor released the lock, so it is still held.
    EXPECT_FALSE(twothread::lock_free_elsewhere());
    ASSERT_EQ(host.exit(), TRUE);
}

}  // namespace
