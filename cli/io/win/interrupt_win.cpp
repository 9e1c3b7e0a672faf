// The Windows side of interrupt.h: Ctrl-C, Ctrl-Break and the closing of the console window
// arrive through SetConsoleCtrlHandler, on a thread of their own. The handler records the
// event and cancels the reads and writes that the tool's threads are blocked in
// (CancelSynchronousIo), so the run stops at a frame boundary as on a signal. For a closing
// window, the system ends the process when the handler returns: the handler waits until the
// run has cut its output back (a few seconds at most).
#include "cli/io/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace cli {

namespace {

#ifndef SIGBREAK
#define SIGBREAK 21
#endif

std::atomic<int> stop_signal{0};
std::atomic<bool> cancelled{false};
HANDLE run_over = nullptr;  // set once the run has cleaned up, for a closing window

// The threads that may block in a read or a write: every one that ever waited.
std::mutex threads_lock;
std::vector<std::pair<DWORD, HANDLE>> waiting_threads;

void register_this_thread() {
    thread_local bool registered = false;
    if (registered)
        return;
    registered = true;
    HANDLE self = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    if (!self)
        return;
    std::lock_guard<std::mutex> hold(threads_lock);
    waiting_threads.emplace_back(GetCurrentThreadId(), self);
}

void cancel_blocked_io() {
    // A thread between its check and its call is not in the call yet: try again shortly.
    for (int round = 0; round < 3; ++round) {
        {
            std::lock_guard<std::mutex> hold(threads_lock);
            for (const auto &thread : waiting_threads)
                CancelSynchronousIo(thread.second);
        }
        Sleep(20);
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    int code;
    switch (event) {
    case CTRL_C_EVENT:
        code = SIGINT;
        break;
    case CTRL_BREAK_EVENT:
        code = SIGBREAK;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        code = SIGTERM;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    stop_signal.compare_exchange_strong(none, code);
    cancel_blocked_io();
    if (code == SIGTERM && run_over)
        WaitForSingleObject(run_over, 4500);  // the system allows about five seconds
    return TRUE;
}

}  // namespace

void catch_interrupts() {
    if (!run_over)
        run_over = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

int interrupt_signal() { return stop_signal.load(); }

int interrupt_wake_fd() { return -1; }

void forget_interrupts() {}

bool wait_ready(int, short) {
    register_this_thread();
    return !stop_signal.load() && !cancelled.load();
}

// The console's handler cancels the blocked calls of every thread that waited, whichever
// thread they are on, and writes to pipes cannot be cut into pieces the pipe has room for.
bool waits_can_be_woken() { return true; }

void keep_signals_off_this_thread() {}

size_t room_to_write(int, size_t wanted) { return wanted; }

void cancel_waits() {
    cancelled.store(true);
    cancel_blocked_io();
}

void end_cancel() { cancelled.store(false); }

std::string interrupt_text() {
    switch (interrupt_signal()) {
    case SIGINT:
        return "interrupted by Ctrl-C";
    case SIGBREAK:
        return "interrupted by Ctrl-Break";
    case SIGTERM:
        return "interrupted: the console window was closed";
    default:
        return "interrupted";
    }
}

void die_of_interrupt() {
    std::fflush(nullptr);
    if (run_over)
        SetEvent(run_over);
    // 128 + the number of the C runtime's matching signal, as a POSIX shell would report it:
    // 130 for Ctrl-C, 149 for Ctrl-Break, 143 for a closed window.
    ExitProcess(128 + (DWORD)interrupt_signal());
}

}  // namespace cli
