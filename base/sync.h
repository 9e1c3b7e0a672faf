// The lock and the condition variable of the run's threads. On Windows they are the system's
// own slim reader/writer lock and condition variable, which wait in the process (on a
// futex under Wine) where the thread library's emulation of POSIX ones goes through kernel
// objects, costing a round trip per wake-up; elsewhere they are the standard ones.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(_WIN32)

class Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
    SRWLOCK *native() { return &lock_; }

  private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class CondVar {
  public:
    CondVar() = default;
    CondVar(const CondVar &) = delete;
    CondVar &operator=(const CondVar &) = delete;
    void notify_one() { WakeConditionVariable(&condition_); }
    void notify_all() { WakeAllConditionVariable(&condition_); }
    void wait(std::unique_lock<Mutex> &hold) {
        SleepConditionVariableSRW(&condition_, hold.mutex()->native(), INFINITE, 0);
    }
    template <typename Ready> void wait(std::unique_lock<Mutex> &hold, Ready ready) {
        while (!ready())
            SleepConditionVariableSRW(&condition_, hold.mutex()->native(), INFINITE, 0);
    }

  private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

#else

using Mutex = std::mutex;
using CondVar = std::condition_variable;

#endif

