// The worker thread that shares two-thread frames with the host thread, the one job slot
// between them, and the lock that guards the slot.
//
// The steps, as the code and tests name them:
//   W1-W4  start-up: create the lock, take it on the host thread, clear the slot, create
//          the worker suspended.
//   H1     post the low-pass job, resume the worker, release the lock.
//   H2     take the lock and wait (release, sleep 0 ms, retake) while the job is pending.
//   H3     post the blend job of the bottom block of rows, release the lock.
//   H4     take the lock, wait while the blend job is pending, suspend the worker.
//   E1-E5  stop: post JOB_QUIT, release the lock, resume the worker, wait for its end,
//          close the handle.
// From W2 until E2 the host thread holds the lock at all other times; the worker runs only
// between H1 and H4 of a two-thread frame, and after E3.
#pragma once

#include <atomic>
#include <cstdint>

#include "aviutl_filter.h"
#include "base/thread_platform.h"
#include "core/filter_settings.h"
#include "core/kernel_tables.h"
#include "core/motion_store.h"

enum : int32_t {
    JOB_IDLE = 0,     // no job; the worker polls
    JOB_LOWPASS = 1,  // run lowpass_kernels[kernel]
    JOB_BLEND = 2,    // run blend_kernels[kernel]
    JOB_QUIT = 3,     // leave the loop and end the thread
};

// The job slot. Both threads touch it only while holding processing_lock. The host thread
// sets the three job states; only the worker sets JOB_IDLE. Any other state reads as idle.
struct WorkerJob {
    int32_t state;
    int32_t kernel;   // index into lowpass_kernels or blend_kernels
    PIXEL_YC *dst;    // ycp_temp
    PIXEL_YC *src;    // ycp_edit
    intptr_t param_a; // low-pass: top margin; blend: map_a
    intptr_t param_b; // low-pass: bottom margin; blend: map_b, 0 with one map
    int32_t rows;
    int32_t width;
    int32_t stride;   // pixels
};

// The worker of one filter instance: its job slot (first, so that the address the thread is
// given is both), the lock that guards it and the thread.
struct Worker {
    WorkerJob worker_job;
    PlatformLock processing_lock;
    // The worker, or null: before start-up, when its creation failed, after the stop.
    PlatformThread *worker_thread;
    const KernelTables *tables;  // the instance's kernels, which the jobs index
    // The thread's record; its preemption_hook also serves the host thread's hand-off steps.
    PlatformThread thread_record;
    bool started;                // processing_lock exists
    PlatformThreadId host_thread;  // ran the start-up; holds the lock between callbacks
    // Test observation, relaxed atomics: cheap enough to keep in the plug-in.
    bool fail_creation;
    std::atomic<long> loops;
    std::atomic<long> lowpass_wait_count;
    std::atomic<long> exit_code;
};

// A worker that is not started, running the kernels of `tables`.
void worker_init(Worker *worker, const KernelTables *tables);

// The thread's entry; `job` is &worker->worker_job. It ends the thread with exit code 0.
unsigned THREAD_CALL worker_main(void *job);

// Start-up and stop, run by filter_init and filter_exit. From start-up until the stop the
// host thread holds processing_lock, except inside the hand-offs of a two-thread frame.
void worker_start(Worker *worker);
void worker_stop(Worker *worker);

// Whether a two-thread frame may be run now: a worker exists, and the caller is the thread
// that holds processing_lock (the one that ran filter_init).
bool worker_available(const Worker *worker);

// The two-thread path of one frame: low-pass on the worker beside the motion fetch, then
// the blend split into a top and a bottom block of rows, then the motion display on the
// host thread.
void worker_frame(Worker *worker, MotionStore *store, const FilterSettings &settings, FILTER *fp,
                  FILTER_PROC_INFO *fpip, int lp_index);

// For tests only; none of this is exported from the plug-in.
namespace worker_testing {
// Makes the next worker_start fail to create the thread.
void fail_next_creation(Worker *worker);
// Worker loop iterations (each one a look at the job under the lock) since worker_start.
long loop_count(const Worker *worker);
// Times H2 found the low-pass job still pending and released, slept and retook the lock.
long lowpass_waits(const Worker *worker);
// The exit code of the last worker that ended, or -1 when none ended since worker_start.
long last_exit_code(const Worker *worker);
// worker_job.state; call it on the host thread, which holds the lock between frames.
int32_t job_state(const Worker *worker);
// Whether the worker is stopped (suspended, or parked at its gate). Needs a worker.
bool worker_stopped(Worker *worker);
// An extra suspension of the worker on top of the protocol's, and its release; both may
// be called from any thread while the worker exists.
void hold_worker(Worker *worker);
void release_worker(Worker *worker);
// Whether processing_lock is free: tries it and gives it back at once. Call it from a
// thread other than the host thread, between start-up and the stop.
bool lock_is_free(Worker *worker);
}  // namespace worker_testing
