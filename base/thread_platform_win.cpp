// Windows threads: a critical section, _beginthreadex in the suspended state, the system's
// suspend count, and a gate at which alone a running thread is suspended.
//
// Why the gate. SuspendThread stops a thread wherever it is. A worker that is stopped while
// it holds a lock, or inside the system's or the C runtime's code (Sleep(0), the wake-up
// inside LeaveCriticalSection, the wait inside EnterCriticalSection, Wine's code behind
// them), may hold something another thread needs next: the host thread then waits or spins
// for good. The host thread used to suspend the worker at H4 wherever the worker was after
// its blend job: releasing processing_lock, inside Sleep(0), or queued on the lock the host
// thread held. Now thread_suspend asks a running thread to park, waits until it reports
// from its gate, and only then suspends it. The gate is a spin on a flag in the thread's own
// code, outside every lock, with no system call, so that is where it stops; thread_resume
// lifts the suspension first and opens the gate after, so the thread cannot leave the gate
// while a suspension may still be on its way to it (SuspendThread does not wait for the
// thread to stop). The thread reaches its gate without processing_lock, which the host
// thread holds at H4: it only tries the lock and comes back to the gate when that fails.
#if defined(_WIN32)

#include "thread_platform.h"

#include <process.h>

namespace {

// The TLS slot through which a created thread finds its own record: allocated when the
// thread is created and freed when its handle is closed, so that loading and unloading the
// plug-in again and again uses up no slots. One created thread at a time, as the worker is.
DWORD record_slot = TLS_OUT_OF_INDEXES;

unsigned THREAD_CALL thread_start(void *arg) {
    PlatformThread *thread = (PlatformThread *)arg;
    TlsSetValue(record_slot, thread);
    return thread->entry(thread->arg);
}

void pass_gate(PlatformThread *thread) {
    if (!thread->park_request.load(std::memory_order_acquire))
        return;
    thread->parked.store(true, std::memory_order_release);
    while (thread->park_request.load(std::memory_order_acquire))
        cpu_relax();
}

}  // namespace

void lock_create(PlatformLock *lock) { InitializeCriticalSection(&lock->section); }
void lock_take(PlatformLock *lock) { EnterCriticalSection(&lock->section); }
void lock_release(PlatformLock *lock) { LeaveCriticalSection(&lock->section); }
void lock_destroy(PlatformLock *lock) { DeleteCriticalSection(&lock->section); }
bool lock_try_take(PlatformLock *lock) { return TryEnterCriticalSection(&lock->section) != 0; }

bool thread_create_suspended(PlatformThread *thread, ThreadEntry entry, void *arg) {
    if (record_slot == TLS_OUT_OF_INDEXES && (record_slot = TlsAlloc()) == TLS_OUT_OF_INDEXES)
        return false;
    thread->entry = entry;
    thread->arg = arg;
    thread->suspend_count = 1;
    thread->park_request.store(false);
    thread->parked.store(false);
    InitializeCriticalSection(&thread->control);
    // Default security and stack size; the thread identifier is not kept.
    uintptr_t handle = _beginthreadex(nullptr, 0, thread_start, thread, CREATE_SUSPENDED, nullptr);
    thread->handle = (HANDLE)handle;
    if (!handle) {
        DeleteCriticalSection(&thread->control);
        TlsFree(record_slot);
        record_slot = TLS_OUT_OF_INDEXES;
    }
    return handle != 0;
}

void thread_suspend(PlatformThread *thread) {
    EnterCriticalSection(&thread->control);
    if (thread->suspend_count++ == 0) {
        thread->park_request.store(true, std::memory_order_release);
        preemption_point(thread);
        while (!thread->parked.load(std::memory_order_acquire))
            Sleep(0);
    }
    // Running, it is now at its gate; already suspended, it stays where it was stopped: at
    // its gate, or before its first instruction.
    SuspendThread(thread->handle);
    preemption_point(thread);
    LeaveCriticalSection(&thread->control);
}

void thread_resume(PlatformThread *thread) {
    EnterCriticalSection(&thread->control);
    if (thread->suspend_count > 0) {
        ResumeThread(thread->handle);
        preemption_point(thread);
        if (--thread->suspend_count == 0) {
            thread->parked.store(false, std::memory_order_relaxed);
            thread->park_request.store(false, std::memory_order_release);
        }
    }
    LeaveCriticalSection(&thread->control);
}

void lock_take_or_park(PlatformLock *lock) {
    PlatformThread *self = (PlatformThread *)TlsGetValue(record_slot);
    for (;;) {
        if (self)
            pass_gate(self);
        preemption_point(self);
        if (TryEnterCriticalSection(&lock->section))
            return;
        preemption_point(self);
        Sleep(0);
    }
}

unsigned thread_wait(PlatformThread *thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread->handle, &code);
    return (unsigned)code;
}

void thread_close(PlatformThread *thread) {
    CloseHandle(thread->handle);
    thread->handle = nullptr;
    DeleteCriticalSection(&thread->control);
    TlsFree(record_slot);
    record_slot = TLS_OUT_OF_INDEXES;
}

void thread_exit(unsigned code) {
    _endthreadex(code);
    for (;;) {  // _endthreadex does not return; the loop tells the compiler so
    }
}

bool thread_is_stopped(PlatformThread *thread) {
    // Asks the system, but only about a thread that should be stopped: a running one is not
    // suspended to be asked. SuspendThread reports the count before its own increment.
    EnterCriticalSection(&thread->control);
    bool stopped = false;
    if (thread->suspend_count > 0) {
        DWORD previous = SuspendThread(thread->handle);
        ResumeThread(thread->handle);
        stopped = previous != (DWORD)-1 && previous > 0;
    }
    LeaveCriticalSection(&thread->control);
    return stopped;
}

void thread_yield(void) { Sleep(0); }

void cpu_relax(void) {
#if defined(__i386__) || defined(__x86_64__)
    // PAUSE encodes as REP NOP, so it runs on every x86, with or without SSE2.
    __asm__ __volatile__("pause" ::: "memory");
#endif
}

PlatformThreadId thread_current_id(void) { return GetCurrentThreadId(); }
bool thread_is_current(PlatformThreadId id) { return GetCurrentThreadId() == id; }

#endif
