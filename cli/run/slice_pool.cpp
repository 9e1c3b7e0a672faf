/*
 * Runs each call's jobs on the caller plus threads - 1 workers. execute() posts the job, its count
 * and a new call number under the lock, then wakes the workers. It drains jobs itself and then
 * waits until every job has finished. Each worker waits in work() for a call number it has not yet
 * seen, then takes jobs from the same shared counter.
 */
#include "cli/run/slice_pool.h"

#include "cli/io/interrupt.h"

namespace cli {

SlicePool::SlicePool(int threads) {
    try {
        for (int i = 1; i < threads; ++i)
            workers_.emplace_back([this, i] { work(i); });
    } catch (...) {
        // Joins the workers already started before the exception leaves, since destroying a
        // still-joinable std::thread would terminate the program.
        stop();
        throw;
    }
}

SlicePool::~SlicePool() { stop(); }

void SlicePool::stop() {
    {
        std::lock_guard<Mutex> hold(lock_);
        quit_ = true;
    }
    start_.notify_all();
    for (std::thread &t : workers_)
        if (t.joinable())
            t.join();
    workers_.clear();
}

void SlicePool::execute(const Job &job, int count) {
    if (count <= 0)
        return;
    if (workers_.empty()) {
        for (int i = 0; i < count; ++i)
            job(i, 0);
        return;
    }
    {
        std::lock_guard<Mutex> hold(lock_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        finished_ = 0;
        ++call_;
    }
    start_.notify_all();
    drain(0);
    std::unique_lock<Mutex> hold(lock_);
    // drain(0) returns once no job is left to take, but other threads may still be running theirs;
    // this waits for the last of them.
    done_.wait(hold, [&] { return finished_ == count_; });
    job_ = nullptr;
}

void SlicePool::drain(int thread) {
    std::unique_lock<Mutex> hold(lock_);
    while (job_ && next_ < count_) {
        const int i = next_++;
        const Job *job = job_;
        hold.unlock();
        (*job)(i, thread);
        hold.lock();
        if (++finished_ == count_)
            done_.notify_one();
    }
}

void SlicePool::work(int thread) {
    keep_signals_off_this_thread();
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<Mutex> hold(lock_);
            start_.wait(hold, [&] { return quit_ || call_ != seen; });
            if (quit_)
                return;
            seen = call_;
        }
        drain(thread);
    }
}

}  // namespace cli
