// The bands of frame after frame, on a pool of threads with no barrier between frames: band
// b of frame n starts as soon as frame n is published and band b of frame n - 1 is done,
// which is all a band needs of the frame before (it reads and writes only its own rows of
// the motion maps). So threads go on into the next frame while the last bands of one finish,
// and while the caller reads, plans and writes between frames. At most two frames are
// unfinished at once: the caller finishes frame n - 1 before it publishes frame n + 1.
// One thread in all: the caller runs every band itself, inside finish().
#pragma once

#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "base/sync.h"

class BandScheduler {
  public:
    // A band: (frame, band number, thread number 0..threads()-1; the caller is 0).
    using Band = std::function<void(int frame, int band, int thread)>;

    // Up to `threads` in all, the calling thread included: fewer where the system refuses
    // one. `bands` per frame. Each thread the scheduler starts runs `thread_start` first,
    // where its owner has one (the tool keeps stop signals off them).
    BandScheduler(int threads, int bands, Band band, void (*thread_start)(void) = nullptr);
    ~BandScheduler();
    BandScheduler(const BandScheduler &) = delete;
    BandScheduler &operator=(const BandScheduler &) = delete;

    int threads() const { return (int)workers_.size() + 1; }

    // Frame n's bands may run from now on; frames are published in order from 0.
    void publish(int n);
    // Runs bands on the calling thread until every band of frame n is done. Rethrows the
    // first exception a band of a frame up to n threw (the band counts as done).
    void finish(int n);

  private:
    struct Frame {
        int next = 0;               // the next band to take
        int left = 0;               // bands not yet done
        std::vector<char> done;     // per band
    };
    static constexpr int DEPTH = 2;

    void work(int thread);
    // A band ready to run, taken; false if none is.
    bool take(int &frame, int &band);
    void run(int frame, int band, int thread, std::unique_lock<Mutex> &hold);

    const int bands_;
    const Band band_;
    void (*const thread_start_)(void);
    std::vector<std::thread> workers_;
    Mutex lock_;
    CondVar changed_;        // a band became ready or a frame finished, or the pool ends
    Frame frames_[DEPTH];    // frame n at n % DEPTH
    int published_ = 0;      // frames [0, published_) are published
    int finished_ = 0;       // frames [0, finished_) are done
    std::exception_ptr failure_;
    int failure_frame_ = 0;
    bool quit_ = false;
};

