#include "host2/band_pool.h"

BandPool::~BandPool() {
    stop();
    release();
}

void BandPool::release() {
    for (SliceScratch *&s : scratch_) {
        slice_scratch_destroy(s);
        s = nullptr;
    }
    rows_ = width_ = 0;
}

bool BandPool::reserve(int max_rows, int max_w) {
    if (max_rows <= rows_ && max_w <= width_)
        return true;
    release();
    scratch_.assign((size_t)threads_ - 1, nullptr);
    for (SliceScratch *&s : scratch_)
        if (!(s = slice_scratch_create(max_rows, max_w))) {
            release();
            return false;
        }
    rows_ = max_rows;
    width_ = max_w;
    return true;
}

size_t BandPool::bytes() const {
    return rows_ ? scratch_.size() * slice_scratch_bytes(rows_, width_) : 0;
}

void BandPool::drain(int thread) {
    for (int t; (t = next_.fetch_add(1, std::memory_order_relaxed)) < tasks_;)
        (*task_)(t, thread);
}

// The task and its count are set before publish, which orders them before every band.
void BandPool::run(int tasks, const Task &task) {
    // One scheduler band per thread: each takes tasks until none are left.
    if (!scheduler_) {
        scheduler_.reset(new BandScheduler(threads_, threads_, [this](int, int, int thread) { drain(thread); }));
        runs_ = 0;
    }
    task_ = &task;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    scheduler_->publish(runs_);
    scheduler_->finish(runs_);
    ++runs_;
}
