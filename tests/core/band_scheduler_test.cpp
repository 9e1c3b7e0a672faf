// The band scheduler runs every band of every frame once, never band b of a frame before
// band b of the frame before is done, goes on into the next frame without waiting for the
// caller, and hands a band's failure back without losing the other bands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bands/band_scheduler.h"

namespace {


TEST(BandScheduler, EveryBandOnceAndEachAfterTheSameBandOfTheFrameBefore) {
    const int FRAMES = 40, BANDS = 7;
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::atomic<int> clock{0};
        // Per frame and band: how often it ran, and when it started and ended.
        std::vector<std::atomic<int>> runs(FRAMES * BANDS), started(FRAMES * BANDS),
            ended(FRAMES * BANDS);
        std::atomic<int> bad_thread{0};
        {
            BandScheduler scheduler(threads, BANDS, [&](int n, int b, int thread) {
                const int i = n * BANDS + b;
                if (thread < 0 || thread >= threads)
                    ++bad_thread;
                started[i] = ++clock;
                ++runs[i];
                // Uneven bands, so that threads overtake each other.
                std::minstd_rand random((unsigned)i);
                if (random() % 3 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                ended[i] = ++clock;
            });
            for (int n = 0; n < FRAMES; ++n) {
                scheduler.publish(n);
                if (n > 0)
                    scheduler.finish(n - 1);
            }
            scheduler.finish(FRAMES - 1);
        }
        EXPECT_EQ(bad_thread.load(), 0);
        for (int n = 0; n < FRAMES; ++n)
            for (int b = 0; b < BANDS; ++b) {
                const int i = n * BANDS + b;
                ASSERT_EQ(runs[i].load(), 1) << "frame " << n << " band " << b;
                if (n > 0) {
                    ASSERT_GT(started[i].load(), ended[i - BANDS].load())
                        << "frame " << n << " band " << b << " started before the frame before's";
                }
            }
    }
}

TEST(BandScheduler, ThreadsGoOnIntoTheNextFrameWithoutTheCaller) {
    const int BANDS = 5;
    std::atomic<int> done{0};
    BandScheduler scheduler(2, BANDS, [&](int, int, int) { ++done; });
    ASSERT_EQ(scheduler.threads(), 2);
    scheduler.publish(0);
    scheduler.publish(1);
    // The caller runs no band until finish(): the other thread does both frames alone.
    for (int i = 0; i < 2000 && done.load() < 2 * BANDS; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(done.load(), 2 * BANDS);
    scheduler.finish(1);
}

TEST(BandScheduler, AFailedBandIsHandedBackAndTheRestStillRun) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::atomic<int> done{0};
        BandScheduler scheduler(threads, 6, [&](int n, int b, int) {
            if (n == 1 && b == 2)
                throw std::runtime_error("band failed");
            ++done;
        });
        scheduler.publish(0);
        scheduler.publish(1);
        scheduler.finish(0);
        EXPECT_THROW(scheduler.finish(1), std::runtime_error);
        EXPECT_EQ(done.load(), 11);
        // Told once; the scheduler goes on.
        scheduler.publish(2);
        EXPECT_NO_THROW(scheduler.finish(2));
        EXPECT_EQ(done.load(), 17);
    }
}

}  // namespace
