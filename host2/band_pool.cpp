#include "host2/band_pool.h"

// One scheduler band per thread: each takes tasks until none are left.
BandPool::BandPool(int threads)
    : scheduler_(threads, threads, [this](int, int, int thread) { drain(thread); }) {
    scratch_.assign((size_t)scheduler_.threads() - 1, nullptr);
}

BandPool::~BandPool() { release(); }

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
    task_ = &task;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    scheduler_.publish(calls_);
    scheduler_.finish(calls_);
    ++calls_;
}
