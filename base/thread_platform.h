// The few operating-system thread services the worker needs, behind one interface: a lock,
// a thread created suspended that can be suspended and resumed, a wait for its end, a
// zero-length sleep and the spin-wait hint. On both systems a running thread stops only at
// its gate, outside every lock: POSIX, which has no thread suspension, parks it there
// (thread_platform_posix.cpp); Windows suspends it only once it spins there
// (thread_platform_win.cpp).
#pragma once

// A point in the hand-off where a thread may lose the processor. Tests install a hook in a
// thread's record that sleeps or yields at random there, to force the interleavings a busy
// machine makes rare; without a hook it does nothing.
typedef void (*PreemptionHook)(void);

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

#define THREAD_CALL __stdcall

struct PlatformLock {
    CRITICAL_SECTION section;
};
// The system keeps the suspend count, but a thread is only ever suspended at its gate (see
// thread_platform_win.cpp), so the record keeps a copy and the gate's two flags.
struct PlatformThread {
    HANDLE handle;
    unsigned(THREAD_CALL *entry)(void *arg);
    void *arg;
    CRITICAL_SECTION control;       // taken by the threads that suspend and resume it, never by it
    int suspend_count;              // guarded by control; the system's count, starting at 1
    std::atomic<bool> park_request; // set while suspend_count > 0: stop at the gate
    std::atomic<bool> parked;       // the thread has stopped at its gate
    PreemptionHook preemption_hook; // set by its owner; null outside tests
};
typedef DWORD PlatformThreadId;

#else
#include <pthread.h>

#define THREAD_CALL

struct PlatformLock {
    pthread_mutex_t mutex;
};
// The gate stands in for the suspend count the operating system keeps elsewhere.
struct PlatformThread {
    pthread_t thread;
    unsigned(THREAD_CALL *entry)(void *arg);
    void *arg;
    pthread_mutex_t gate_lock;
    pthread_cond_t gate_opened;
    int suspend_count;  // guarded by gate_lock; the thread passes the gate at 0
    bool parked;        // guarded by gate_lock; the thread waits at the gate
    PreemptionHook preemption_hook;  // set by its owner; null outside tests
};
typedef pthread_t PlatformThreadId;
#endif

typedef unsigned(THREAD_CALL *ThreadEntry)(void *arg);

// A mutual-exclusion lock; not recursive by contract: no thread takes it while holding it.
void lock_create(PlatformLock *lock);
void lock_take(PlatformLock *lock);
void lock_release(PlatformLock *lock);
void lock_destroy(PlatformLock *lock);  // the lock must be free
// Takes the lock if no thread holds it; for tests, from a thread that does not hold it.
bool lock_try_take(PlatformLock *lock);

// Creates a thread running entry(arg) that does not run until the first thread_resume.
// False when the thread could not be created.
bool thread_create_suspended(PlatformThread *thread, ThreadEntry entry, void *arg);
// Suspend and resume nest like a count: the thread runs while the count is 0. A running
// thread is stopped only at its gate, in lock_take_or_park: thread_suspend returns once it
// has stopped there, so the caller must not hold anything the thread needs to reach it
// (processing_lock it does not need).
void thread_suspend(PlatformThread *thread);
void thread_resume(PlatformThread *thread);
// How a thread that thread_create_suspended made takes a lock: it passes its gate, then
// tries the lock, and while another thread holds it sleeps 0 ms and comes back to the gate.
// It never waits inside the lock, so a suspension made while another thread holds the lock
// finds it at the gate, holding nothing.
void lock_take_or_park(PlatformLock *lock);
// Waits without a time limit for the thread's end and gives its exit code.
unsigned thread_wait(PlatformThread *thread);
void thread_close(PlatformThread *thread);
// Ends the calling thread, which thread_create_suspended made, with `code`.
[[noreturn]] void thread_exit(unsigned code);

// Whether the thread is stopped (suspended, or parked at its gate); for tests.
bool thread_is_stopped(PlatformThread *thread);

// Gives up the rest of the time slice (a zero-length sleep).
void thread_yield(void);
// The processor's spin-wait hint (PAUSE on x86).
void cpu_relax(void);

inline void preemption_point(const PlatformThread *thread) {
    if (thread && thread->preemption_hook)
        thread->preemption_hook();
}

PlatformThreadId thread_current_id(void);
bool thread_is_current(PlatformThreadId id);
