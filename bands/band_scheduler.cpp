/*
 * Runs the bands of each published frame on worker threads and on the thread that calls finish,
 * with all shared state under one lock. publish resets the frame's slot and raises published_.
 * take picks the next band of the lowest unfinished frame, provided the same band of the frame
 * before is done. run executes that band without the lock, marks it done and advances finished_.
 * Workers sleep on changed_ until take succeeds or quit_ is set. finish takes bands itself, or
 * waits, until frame n is done, and then rethrows any stored band exception.
 */
#include "bands/band_scheduler.h"

#include <algorithm>
#include <system_error>

BandScheduler::BandScheduler(int threads, int bands, Band band, void (*thread_start)(void))
    : bands_(bands), band_(std::move(band)), thread_start_(thread_start) {
    for (Frame &f : frames_)
        f.done.assign((size_t)bands_, 0);
    for (int i = 1; i < threads; ++i) {
        try {
            // Each worker gets a thread number from 1, because 0 belongs to the caller inside
            // finish.
            workers_.emplace_back([this, i] { work(i); });
        } catch (const std::system_error &) {
            break;  // the threads the system grants
        }
    }
}

BandScheduler::~BandScheduler() {
    {
        std::lock_guard<Mutex> hold(lock_);
        quit_ = true;
    }
    changed_.notify_all();
    for (std::thread &t : workers_)
        t.join();
}

void BandScheduler::publish(int n) {
    {
        std::lock_guard<Mutex> hold(lock_);
        // Reusing slot n % DEPTH requires frame n - 2 to be finished, which holds because the
        // caller finishes n - 1 before it publishes n + 1.
        Frame &f = frames_[n % DEPTH];
        f.next = 0;
        f.left = bands_;
        std::fill(f.done.begin(), f.done.end(), 0);
        published_ = n + 1;
        if (bands_ == 0)
            finished_ = published_;
    }
    changed_.notify_all();
}

bool BandScheduler::take(int &frame, int &band) {
    for (int n = finished_; n < published_; ++n) {
        Frame &f = frames_[n % DEPTH];
        if (f.next >= bands_)
            continue;
        // The frame before is done, or at least the same band of it.
        if (n - 1 >= finished_ && !frames_[(n - 1) % DEPTH].done[(size_t)f.next])
            continue;
        frame = n;
        band = f.next++;
        return true;
    }
    return false;
}

void BandScheduler::run(int frame, int band, int thread, std::unique_lock<Mutex> &hold) {
    // The band runs without the lock, so other threads can take and complete bands in the
    // meantime.
    hold.unlock();
    std::exception_ptr failed;
    try {
        band_(frame, band, thread);
    } catch (...) {
        failed = std::current_exception();
    }
    hold.lock();
    if (failed && !failure_) {
        failure_ = failed;
        failure_frame_ = frame;
    }
    Frame &f = frames_[frame % DEPTH];
    f.done[(size_t)band] = 1;
    // Others are woken when the frame completes, or when a later published frame may have a band
    // waiting on this one.
    const bool wakes = --f.left == 0 || frame + 1 < published_;
    while (finished_ < published_ && frames_[finished_ % DEPTH].left == 0)
        ++finished_;
    if (wakes)
        changed_.notify_all();
}

void BandScheduler::work(int thread) {
    if (thread_start_)
        thread_start_();
    std::unique_lock<Mutex> hold(lock_);
    for (;;) {
        int frame = 0, band = 0;
        changed_.wait(hold, [&] { return quit_ || take(frame, band); });
        if (quit_)
            return;
        run(frame, band, thread, hold);
    }
}

void BandScheduler::finish(int n) {
    std::unique_lock<Mutex> hold(lock_);
    while (finished_ <= n) {
        int frame = 0, band = 0;
        if (take(frame, band))
            run(frame, band, 0, hold);
        else
            changed_.wait(hold);  // then look again
    }
    if (failure_ && failure_frame_ <= n) {
        std::exception_ptr failed = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failed);
    }
}

