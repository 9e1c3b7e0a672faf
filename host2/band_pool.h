// Threads that share one call's bands: a parallel-for over tasks, built on the band scheduler
// (each run is one scheduler frame; every thread drains a shared counter of tasks, so a slow
// thread holds up no task). One call uses it at a time: its owner lends it to a single caller.
// Its threads live from a call's first run to the end of that call: the editor may unload the
// plug-in between calls, and on Windows threads still alive then would have to be joined
// under the system's loader lock, where they can never end. The working rows of the threads
// it starts (the caller brings its own) outlive the calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "bands/band_scheduler.h"
#include "core/frame_slices.h"

class BandPool {
  public:
    // A task: (task number, thread number 0..threads()-1; the caller is 0).
    using Task = std::function<void(int task, int thread)>;

    // Up to `threads` in all, the calling thread included.
    explicit BandPool(int threads) : threads_(threads < 1 ? 1 : threads) {}
    ~BandPool();
    BandPool(const BandPool &) = delete;
    BandPool &operator=(const BandPool &) = delete;

    int threads() const { return threads_; }

    // Working rows for threads 1..threads()-1, bands of up to `max_rows` rows of pictures up
    // to `max_w` pixels wide; kept while they fit. False when memory ran out.
    bool reserve(int max_rows, int max_w);
    SliceScratch *scratch(int thread) const { return scratch_[(size_t)thread - 1]; }
    size_t bytes() const;
    // Lets go of the working rows (memory runs short); the next reserve makes them anew.
    void release();

    // Runs tasks [0, tasks) on the pool's threads and the caller's; returns when all are done.
    // Starts the threads if the call has none yet (the system may grant fewer).
    void run(int tasks, const Task &task);
    // Ends the threads: at the end of every call.
    void stop() { scheduler_.reset(); }

  private:
    void drain(int thread);

    std::vector<SliceScratch *> scratch_;
    int rows_ = 0, width_ = 0;  // what each of scratch_ holds
    const Task *task_ = nullptr;
    int tasks_ = 0;
    std::atomic<int> next_{0};
    int runs_ = 0;  // of the scheduler's life
    const int threads_;
    std::unique_ptr<BandScheduler> scheduler_;  // last: its threads stop before the members above go
};
