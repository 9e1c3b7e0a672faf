#include "worker.h"

#include <atomic>

#include "base/settings.h"
#include "blend/motion_overlay.h"
#include "blend_choice.h"
#include "kernel_tables.h"
#include "motion_store.h"

WorkerJob worker_job = {0, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
PlatformLock processing_lock;
PlatformThread *worker_thread = nullptr;
PreemptionHook preemption_hook = nullptr;

namespace {

PlatformThread thread_record;
// Whether processing_lock exists, so that a stop without a start touches nothing.
bool started = false;
// The thread that ran the start-up and holds the lock between callbacks.
PlatformThreadId host_thread;

// Test observation, relaxed atomics: cheap enough to keep in the plug-in.
bool fail_creation = false;
std::atomic<long> loops{0};
std::atomic<long> lowpass_wait_count{0};
std::atomic<long> exit_code{-1};

// Release, sleep 0 ms, take, while the job posted as `state` is pending. A wait that begins
// while the worker runs the kernel blocks in the lock rather than spinning.
void wait_while_state(int32_t state, std::atomic<long> *waits) {
    lock_take(&processing_lock);
    while (worker_job.state == state) {
        if (waits)
            waits->fetch_add(1, std::memory_order_relaxed);
        lock_release(&processing_lock);
        preemption_point();
        thread_yield();
        lock_take(&processing_lock);
        preemption_point();
    }
}

}  // namespace

unsigned THREAD_CALL worker_main(void *job_address) {
    WorkerJob *job = (WorkerJob *)job_address;
    bool running = true;
    while (running) {
        lock_take_or_park(&processing_lock);
        preemption_point();
        loops.fetch_add(1, std::memory_order_relaxed);
        switch (job->state) {
        case JOB_LOWPASS:
            // The record keeps width before stride; the kernels take stride first.
            lowpass_kernels[job->kernel](job->dst, job->src, job->rows, (int)job->param_a,
                                         (int)job->param_b, job->stride, job->width);
            job->state = JOB_IDLE;
            break;
        case JOB_BLEND:
            blend_kernels[job->kernel](job->dst, job->src, (const int16_t *)job->param_a,
                                       (const int16_t *)job->param_b, job->rows, job->stride,
                                       job->width);
            job->state = JOB_IDLE;
            break;
        case JOB_QUIT:
            running = false;
            break;
        default:
            cpu_relax();
            break;
        }
        preemption_point();
        lock_release(&processing_lock);
        preemption_point();
        thread_yield();
    }
    thread_exit(0);
}

void worker_start(void) {
    if (started)
        return;
    lock_create(&processing_lock);                        // W1
    lock_take(&processing_lock);                          // W2
    host_thread = thread_current_id();
    started = true;
    worker_job = WorkerJob{0, 0, nullptr, nullptr, 0, 0, 0, 0, 0};  // W3
    loops.store(0, std::memory_order_relaxed);
    lowpass_wait_count.store(0, std::memory_order_relaxed);
    exit_code.store(-1, std::memory_order_relaxed);
    bool created = false;                                 // W4
    if (fail_creation)
        fail_creation = false;
    else
        created = thread_create_suspended(&thread_record, worker_main, &worker_job);
    worker_thread = created ? &thread_record : nullptr;
}

void worker_stop(void) {
    if (!started)
        return;
    if (worker_thread) {
        worker_job.state = JOB_QUIT;                      // E1
        preemption_point();
        lock_release(&processing_lock);                   // E2
        preemption_point();
        thread_resume(worker_thread);                     // E3
        unsigned code = thread_wait(worker_thread);       // E4
        exit_code.store((long)code, std::memory_order_relaxed);
        thread_close(worker_thread);                      // E5
        worker_thread = nullptr;
    } else {
        // Without a worker the host thread still holds the lock; a pthread mutex must be
        // free when it is destroyed, and a critical section does not mind.
        lock_release(&processing_lock);
    }
    lock_destroy(&processing_lock);
    started = false;
}

bool worker_available(void) {
    // A lock held across callbacks only works when the host calls them on one thread; a
    // frame arriving on another thread runs single-threaded, which gives the same picture.
    return worker_thread != nullptr && thread_is_current(host_thread);
}

void worker_frame(FILTER *fp, FILTER_PROC_INFO *fpip, int lp_index) {
    const int *track = fp->track;
    const int *check = fp->check;
    PIXEL_YC *edit = fpip->ycp_edit;
    PIXEL_YC *temp = fpip->ycp_temp;
    const int h = fpip->h, w = fpip->w, max_w = fpip->max_w;

    // H1: the worker runs the whole low-pass while this thread computes the maps.
    worker_job.state = JOB_LOWPASS;
    worker_job.kernel = lp_index;
    worker_job.dst = temp;
    worker_job.src = edit;
    worker_job.param_a = track[TRACK_TOP];
    worker_job.param_b = track[TRACK_BOTTOM];
    worker_job.rows = h;
    worker_job.width = w;
    worker_job.stride = max_w;
    preemption_point();
    thread_resume(worker_thread);
    preemption_point();
    lock_release(&processing_lock);
    preemption_point();

    const int16_t *fetched = motion_store_fetch(fp, fpip);
    preemption_point();

    wait_while_state(JOB_LOWPASS, &lowpass_wait_count);  // H2

    // H3: the blend in two contiguous blocks of rows (the top one a row larger when h is
    // odd; with h = 1 the worker's is empty). Blocks, not alternate rows: each thread then
    // fetches only its own half of every plane, where alternate rows made both threads fetch
    // every cache line. The worker takes the bottom block: it wrote the low-pass picture from
    // the top down, so the last rows it wrote may still sit, dirty, in its own cache (timed
    // after each thread's own work, the two choices were within noise of each other).
    BlendChoice blend = choose_blend(fp, fetched);
    const int top_rows = h / 2 + h % 2;
    const intptr_t split = (intptr_t)top_rows * max_w;
    const int16_t *map_b_below = blend.map_b ? blend.map_b + split : nullptr;
    worker_job.kernel = blend.index;
    worker_job.dst = temp + split;
    worker_job.src = edit + split;
    worker_job.param_a = (intptr_t)(blend.map_a + split);
    worker_job.param_b = (intptr_t)map_b_below;
    worker_job.rows = h - top_rows;
    worker_job.stride = max_w;
    worker_job.state = JOB_BLEND;
    preemption_point();
    lock_release(&processing_lock);
    preemption_point();

    // This thread blends the top block.
    blend_kernels[blend.index](temp, edit, blend.map_a, blend.map_b, top_rows, max_w, w);

    preemption_point();
    wait_while_state(JOB_BLEND, nullptr);  // H4
    preemption_point();
    thread_suspend(worker_thread);

    if (check[CHECK_SHOW_MOTION])
        motion_overlay(temp, blend.map_a, blend.map_b, check[CHECK_MAX], h, max_w, w);
}

namespace worker_testing {

void fail_next_creation(void) { fail_creation = true; }
long loop_count(void) { return loops.load(std::memory_order_relaxed); }
long lowpass_waits(void) { return lowpass_wait_count.load(std::memory_order_relaxed); }
long last_exit_code(void) { return exit_code.load(std::memory_order_relaxed); }
int32_t job_state(void) { return worker_job.state; }
bool worker_stopped(void) { return thread_is_stopped(worker_thread); }
void hold_worker(void) { thread_suspend(worker_thread); }
void release_worker(void) { thread_resume(worker_thread); }

bool lock_is_free(void) {
    if (!lock_try_take(&processing_lock))
        return false;
    lock_release(&processing_lock);
    return true;
}

}  // namespace worker_testing
