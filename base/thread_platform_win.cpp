// Windows threads: a critical section, _beginthreadex in the suspended state, and the
// system's own suspend count.
#if defined(_WIN32)

#include "thread_platform.h"

#include <process.h>

void lock_create(PlatformLock *lock) { InitializeCriticalSection(&lock->section); }
void lock_take(PlatformLock *lock) { EnterCriticalSection(&lock->section); }
void lock_release(PlatformLock *lock) { LeaveCriticalSection(&lock->section); }
void lock_destroy(PlatformLock *lock) { DeleteCriticalSection(&lock->section); }
bool lock_try_take(PlatformLock *lock) { return TryEnterCriticalSection(&lock->section) != 0; }

bool thread_create_suspended(PlatformThread *thread, ThreadEntry entry, void *arg) {
    // Default security and stack size; the thread identifier is not kept.
    uintptr_t handle = _beginthreadex(nullptr, 0, entry, arg, CREATE_SUSPENDED, nullptr);
    thread->handle = (HANDLE)handle;
    return handle != 0;
}

void thread_suspend(PlatformThread *thread) { SuspendThread(thread->handle); }
void thread_resume(PlatformThread *thread) { ResumeThread(thread->handle); }
void lock_take_or_park(PlatformLock *lock) { EnterCriticalSection(&lock->section); }

unsigned thread_wait(PlatformThread *thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread->handle, &code);
    return (unsigned)code;
}

void thread_close(PlatformThread *thread) {
    CloseHandle(thread->handle);
    thread->handle = nullptr;
}

void thread_exit(unsigned code) {
    _endthreadex(code);
    for (;;) {  // _endthreadex does not return; the loop tells the compiler so
    }
}

bool thread_is_stopped(PlatformThread *thread) {
    // SuspendThread reports the count before its own increment.
    DWORD previous = SuspendThread(thread->handle);
    ResumeThread(thread->handle);
    return previous != (DWORD)-1 && previous > 0;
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
