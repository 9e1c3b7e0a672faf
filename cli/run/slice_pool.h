// A pool of threads that run the jobs of one call together, as FFmpeg's slice threads do:
// execute(job, count) runs job(0) ... job(count - 1) spread over the pool's threads and the
// calling thread, and returns when all are done (a barrier). Threads take jobs in order from
// a shared counter, so a slow thread holds up no others. One thread in all: the calling
// thread runs every job itself and no thread is started.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "cli/run/sync.h"

namespace cli {

class SlicePool {
  public:
    // A job: (job number, thread number 0..threads()-1; the caller is 0).
    using Job = std::function<void(int job, int thread)>;

    // `threads` in all, the calling thread included. Throws std::system_error when the
    // system refuses a thread.
    explicit SlicePool(int threads);
    ~SlicePool();
    SlicePool(const SlicePool &) = delete;
    SlicePool &operator=(const SlicePool &) = delete;

    int threads() const { return (int)workers_.size() + 1; }

    // Runs the `count` jobs; one call at a time. A job must not throw.
    void execute(const Job &job, int count);

  private:
    void stop();
    void work(int thread);
    // Takes and runs jobs of the current call until none is left.
    void drain(int thread);

    std::vector<std::thread> workers_;
    Mutex lock_;
    CondVar start_;   // a call's jobs are posted, or the pool ends
    CondVar done_;    // the last job of a call finished
    const Job *job_ = nullptr;
    int count_ = 0;
    int next_ = 0;        // the next job to take
    int finished_ = 0;    // jobs of the current call done
    uint64_t call_ = 0;   // calls so far, so that a worker wakes once per call
    bool quit_ = false;
};

}  // namespace cli
