#include "worker.h"

#include "blend/motion_overlay.h"
#include "core/blend_choice.h"
#include "frame_path.h"

namespace {

inline void preemption_point(const Worker *worker) { preemption_point(&worker->thread_record); }

// Release, sleep 0 ms, take, while the job posted as `state` is pending. A wait that begins
// while the worker runs the kernel blocks in the lock rather than spinning.
void wait_while_state(Worker *worker, int32_t state, std::atomic<long> *waits) {
    lock_take(&worker->processing_lock);
    while (worker->worker_job.state == state) {
        if (waits)
            waits->fetch_add(1, std::memory_order_relaxed);
        lock_release(&worker->processing_lock);
        preemption_point(worker);
        thread_yield();
        lock_take(&worker->processing_lock);
        preemption_point(worker);
    }
}

}  // namespace

void worker_init(Worker *worker, const KernelTables *tables) {
    worker->worker_job = WorkerJob{0, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
    worker->worker_thread = nullptr;
    worker->tables = tables;
    worker->started = false;
    worker->thread_record.preemption_hook = nullptr;
    worker->fail_creation = false;
    worker->loops.store(0, std::memory_order_relaxed);
    worker->lowpass_wait_count.store(0, std::memory_order_relaxed);
    worker->exit_code.store(-1, std::memory_order_relaxed);
}

unsigned THREAD_CALL worker_main(void *job_address) {
    // The job slot is the worker record's first member.
    Worker *worker = (Worker *)job_address;
    WorkerJob *job = &worker->worker_job;
    const KernelTables *tables = worker->tables;
    bool running = true;
    while (running) {
        lock_take_or_park(&worker->processing_lock);
        preemption_point(worker);
        worker->loops.fetch_add(1, std::memory_order_relaxed);
        switch (job->state) {
        case JOB_LOWPASS:
            // The record keeps width before stride; the kernels take stride first.
            tables->lowpass_kernels[job->kernel](job->dst, job->src, job->rows, (int)job->param_a,
                                                 (int)job->param_b, job->stride, job->width);
            job->state = JOB_IDLE;
            break;
        case JOB_BLEND:
            tables->blend_kernels[job->kernel](job->dst, job->src, (const int16_t *)job->param_a,
                                               (const int16_t *)job->param_b, job->rows,
                                               job->stride, job->width);
            job->state = JOB_IDLE;
            break;
        case JOB_QUIT:
            running = false;
            break;
        default:
            cpu_relax();
            break;
        }
        preemption_point(worker);
        lock_release(&worker->processing_lock);
        preemption_point(worker);
        thread_yield();
    }
    thread_exit(0);
}

void worker_start(Worker *worker) {
    if (worker->started)
        return;
    lock_create(&worker->processing_lock);                // W1
    lock_take(&worker->processing_lock);                  // W2
    worker->host_thread = thread_current_id();
    worker->started = true;
    worker->worker_job = WorkerJob{0, 0, nullptr, nullptr, 0, 0, 0, 0, 0};  // W3
    worker->loops.store(0, std::memory_order_relaxed);
    worker->lowpass_wait_count.store(0, std::memory_order_relaxed);
    worker->exit_code.store(-1, std::memory_order_relaxed);
    bool created = false;                                 // W4
    if (worker->fail_creation)
        worker->fail_creation = false;
    else
        created = thread_create_suspended(&worker->thread_record, worker_main, &worker->worker_job);
    worker->worker_thread = created ? &worker->thread_record : nullptr;
}

void worker_stop(Worker *worker) {
    if (!worker->started)
        return;
    if (worker->worker_thread) {
        worker->worker_job.state = JOB_QUIT;              // E1
        preemption_point(worker);
        lock_release(&worker->processing_lock);           // E2
        preemption_point(worker);
        thread_resume(worker->worker_thread);             // E3
        unsigned code = thread_wait(worker->worker_thread);  // E4
        worker->exit_code.store((long)code, std::memory_order_relaxed);
        thread_close(worker->worker_thread);              // E5
        worker->worker_thread = nullptr;
    } else {
        // Without a worker the host thread still holds the lock; a pthread mutex must be
        // free when it is destroyed, and a critical section does not mind.
        lock_release(&worker->processing_lock);
    }
    lock_destroy(&worker->processing_lock);
    worker->started = false;
}

bool worker_available(const Worker *worker) {
    // A lock held across callbacks only works when the host calls them on one thread; a
    // frame arriving on another thread runs single-threaded, which gives the same picture.
    return worker->worker_thread != nullptr && thread_is_current(worker->host_thread);
}

void worker_frame(Worker *worker, MotionStore *store, const FilterSettings &settings, FILTER *fp,
                  FILTER_PROC_INFO *fpip, int lp_index) {
    const KernelTables *tables = worker->tables;
    WorkerJob &job = worker->worker_job;
    PIXEL_YC *edit = fpip->ycp_edit;
    PIXEL_YC *temp = fpip->ycp_temp;
    const int h = fpip->h, w = fpip->w, max_w = fpip->max_w;

    // H1: the worker runs the whole low-pass while this thread computes the maps.
    job.state = JOB_LOWPASS;
    job.kernel = lp_index;
    job.dst = temp;
    job.src = edit;
    job.param_a = settings.top;
    job.param_b = settings.bottom;
    job.rows = h;
    job.width = w;
    job.stride = max_w;
    preemption_point(worker);
    thread_resume(worker->worker_thread);
    preemption_point(worker);
    lock_release(&worker->processing_lock);
    preemption_point(worker);

    EditorFrames frames{fp, fpip->editp};
    const PictureView current{edit, w, h, max_w};
    const int16_t *fetched =
        motion_store_fetch(store, tables, settings, current, fpip->frame, editor_neighbours(&frames));
    preemption_point(worker);

    wait_while_state(worker, JOB_LOWPASS, &worker->lowpass_wait_count);  // H2

    // H3: the blend in two contiguous blocks of rows (the top one a row larger when h is
    // odd; with h = 1 the worker's is empty). Blocks, not alternate rows: each thread then
    // fetches only its own half of every plane, where alternate rows made both threads fetch
    // every cache line. The worker takes the bottom block: it wrote the low-pass picture from
    // the top down, so the last rows it wrote may still sit, dirty, in its own cache (timed
    // after each thread's own work, the two choices were within noise of each other).
    BlendChoice blend = choose_blend(store, tables, settings, fetched);
    const int top_rows = h / 2 + h % 2;
    const intptr_t split = (intptr_t)top_rows * max_w;
    const int16_t *map_b_below = blend.map_b ? blend.map_b + split : nullptr;
    job.kernel = blend.index;
    job.dst = temp + split;
    job.src = edit + split;
    job.param_a = (intptr_t)(blend.map_a + split);
    job.param_b = (intptr_t)map_b_below;
    job.rows = h - top_rows;
    job.stride = max_w;
    job.state = JOB_BLEND;
    preemption_point(worker);
    lock_release(&worker->processing_lock);
    preemption_point(worker);

    // This thread blends the top block.
    tables->blend_kernels[blend.index](temp, edit, blend.map_a, blend.map_b, top_rows, max_w, w);

    preemption_point(worker);
    wait_while_state(worker, JOB_BLEND, nullptr);  // H4
    preemption_point(worker);
    thread_suspend(worker->worker_thread);

    if (settings.show_motion)
        tables->motion_overlay(temp, blend.map_a, blend.map_b, settings.use_max, h, max_w, w);
}

namespace worker_testing {

void fail_next_creation(Worker *worker) { worker->fail_creation = true; }
long loop_count(const Worker *worker) { return worker->loops.load(std::memory_order_relaxed); }
long lowpass_waits(const Worker *worker) {
    return worker->lowpass_wait_count.load(std::memory_order_relaxed);
}
long last_exit_code(const Worker *worker) { return worker->exit_code.load(std::memory_order_relaxed); }
int32_t job_state(const Worker *worker) { return worker->worker_job.state; }
bool worker_stopped(Worker *worker) { return thread_is_stopped(worker->worker_thread); }
void hold_worker(Worker *worker) { thread_suspend(worker->worker_thread); }
void release_worker(Worker *worker) { thread_resume(worker->worker_thread); }

bool lock_is_free(Worker *worker) {
    if (!lock_try_take(&worker->processing_lock))
        return false;
    lock_release(&worker->processing_lock);
    return true;
}

}  // namespace worker_testing
