// Threads that share one call's bands: a parallel-for over tasks, built on the band scheduler
// (each call is one scheduler frame; every thread of the pool drains a shared counter of
// tasks, so a slow thread holds up no task). One call runs on it at a time: its owner lends
// it to a single caller. Also holds the working rows of the threads it starts (the caller
// brings its own), so that they are made once per pool rather than once per effect.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "bands/band_scheduler.h"
#include "core/frame_slices.h"

class BandPool {
  public:
    // A task: (task number, thread number 0..threads()-1; the caller is 0).
    using Task = std::function<void(int task, int thread)>;

    // Up to `threads` in all, the calling thread included.
    explicit BandPool(int threads);
    ~BandPool();
    BandPool(const BandPool &) = delete;
    BandPool &operator=(const BandPool &) = delete;

    int threads() const { return scheduler_.threads(); }

    // Working rows for threads 1..threads()-1, bands of up to `max_rows` rows of pictures up
    // to `max_w` pixels wide; kept while they fit. False when memory ran out.
    bool reserve(int max_rows, int max_w);
    SliceScratch *scratch(int thread) const { return scratch_[(size_t)thread - 1]; }
    size_t bytes() const;
    // Lets go of the working rows (memory runs short); the next reserve makes them anew.
    void release();

    // Runs tasks [0, tasks) on the pool's threads and the caller's; returns when all are done.
    void run(int tasks, const Task &task);

  private:
    void drain(int thread);

    std::vector<SliceScratch *> scratch_;
    int rows_ = 0, width_ = 0;  // what each of scratch_ holds
    const Task *task_ = nullptr;
    int tasks_ = 0;
    std::atomic<int> next_{0};
    int calls_ = 0;
    BandScheduler scheduler_;  // last: its threads stop before the members above go
};
