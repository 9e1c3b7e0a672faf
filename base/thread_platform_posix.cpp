// POSIX threads: a pthread mutex, pthread_create, sched_yield for the zero-length sleep, and
// a gate in place of the thread suspension POSIX lacks.
//
// The gate. Each created thread has a suspend count guarded by gate_lock; it starts at 1,
// as CREATE_SUSPENDED does on Windows, thread_suspend adds one and thread_resume takes one
// off and wakes the thread. A count above 0 does not stop the thread where it is: the thread
// stops itself the next time it reaches its gate, and it reaches it only inside
// lock_take_or_park, the worker's one way to take processing_lock, where it holds no lock.
// So it is never stopped while holding a lock or running a kernel.
//
// lock_take_or_park passes the gate, then only tries the lock; if another thread holds it,
// it sleeps 0 ms and passes the gate again. A thread that blocked inside the lock instead
// could be caught there by a suspension: after H4 the host thread holds processing_lock
// until the next H1, so a worker that had just passed the open gate would wait in the lock
// for the whole time between frames, suspended in name only, and would take the lock at E2
// before E3 resumed it. With the try, that worker fails, comes back to the closed gate and
// parks there.
//
// The races this settles:
// - H4 closes the gate while the worker is between its release and its sleep, or inside the
//   sleep: it reaches the gate next and parks before it looks at the job again.
// - H4 closes the gate just after the worker passed it: its try fails (the host thread holds
//   the lock from H4 on), and it parks at the gate on its next pass.
// - H1 or E3 opens the gate between the worker's check of the count and its wait: both run
//   under gate_lock, so the wake-up is not lost.
// - H1 opens the gate before it releases processing_lock: the woken worker's tries fail
//   until the release, then it finds the job that H1 wrote.
#if !defined(_WIN32)

#include "thread_platform.h"

#include <cstdint>
#include <sched.h>

namespace {

// The created thread that runs on this thread, for lock_take_or_park to find its gate.
thread_local PlatformThread *current_thread = nullptr;

void *thread_start(void *arg) {
    PlatformThread *thread = (PlatformThread *)arg;
    current_thread = thread;
    thread_exit(thread->entry(thread->arg));
}

void pass_gate(PlatformThread *thread) {
    pthread_mutex_lock(&thread->gate_lock);
    while (thread->suspend_count > 0) {
        thread->parked = true;
        pthread_cond_wait(&thread->gate_opened, &thread->gate_lock);
    }
    thread->parked = false;
    pthread_mutex_unlock(&thread->gate_lock);
}

}  // namespace

void lock_create(PlatformLock *lock) { pthread_mutex_init(&lock->mutex, nullptr); }
void lock_take(PlatformLock *lock) { pthread_mutex_lock(&lock->mutex); }
void lock_release(PlatformLock *lock) { pthread_mutex_unlock(&lock->mutex); }
void lock_destroy(PlatformLock *lock) { pthread_mutex_destroy(&lock->mutex); }
bool lock_try_take(PlatformLock *lock) { return pthread_mutex_trylock(&lock->mutex) == 0; }

bool thread_create_suspended(PlatformThread *thread, ThreadEntry entry, void *arg) {
    thread->entry = entry;
    thread->arg = arg;
    thread->suspend_count = 1;
    thread->parked = false;
    pthread_mutex_init(&thread->gate_lock, nullptr);
    pthread_cond_init(&thread->gate_opened, nullptr);
    if (pthread_create(&thread->thread, nullptr, thread_start, thread) != 0) {
        pthread_cond_destroy(&thread->gate_opened);
        pthread_mutex_destroy(&thread->gate_lock);
        return false;
    }
    return true;
}

void thread_suspend(PlatformThread *thread) {
    pthread_mutex_lock(&thread->gate_lock);
    ++thread->suspend_count;
    pthread_mutex_unlock(&thread->gate_lock);
    preemption_point(thread);
}

void thread_resume(PlatformThread *thread) {
    preemption_point(thread);
    pthread_mutex_lock(&thread->gate_lock);
    if (thread->suspend_count > 0 && --thread->suspend_count == 0)
        pthread_cond_broadcast(&thread->gate_opened);
    pthread_mutex_unlock(&thread->gate_lock);
}

void lock_take_or_park(PlatformLock *lock) {
    PlatformThread *self = current_thread;
    for (;;) {
        if (self)
            pass_gate(self);
        preemption_point(self);
        if (pthread_mutex_trylock(&lock->mutex) == 0)
            return;
        preemption_point(self);
        sched_yield();
    }
}

unsigned thread_wait(PlatformThread *thread) {
    void *code = nullptr;
    pthread_join(thread->thread, &code);
    return (unsigned)(uintptr_t)code;
}

void thread_close(PlatformThread *thread) {
    pthread_cond_destroy(&thread->gate_opened);
    pthread_mutex_destroy(&thread->gate_lock);
}

void thread_exit(unsigned code) { pthread_exit((void *)(uintptr_t)code); }

bool thread_is_stopped(PlatformThread *thread) {
    pthread_mutex_lock(&thread->gate_lock);
    bool parked = thread->parked;
    pthread_mutex_unlock(&thread->gate_lock);
    return parked;
}

void thread_yield(void) { sched_yield(); }

void cpu_relax(void) {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ __volatile__("pause" ::: "memory");
#elif defined(__aarch64__)
    __asm__ __volatile__("yield" ::: "memory");
#endif
}

PlatformThreadId thread_current_id(void) { return pthread_self(); }
bool thread_is_current(PlatformThreadId id) { return pthread_equal(pthread_self(), id) != 0; }

#endif
