/*
 * Keeps a short text of what the host is doing and prints it when the process crashes, once
 * install_crash_report has run. On Windows this is an unhandled-exception filter writing to
 * stdout; elsewhere it is a handler for four fatal signals writing to stderr. set_activity may be
 * called at any time, and the handler prints whatever text is current.
 */
#include "crash_report.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace wintest {

namespace {
// A fixed array, so the handler reads it without allocating; it holds "starting" until the first
// set_activity.
char activity[256] = "starting";
}

void set_activity(const char *text) {
    strncpy(activity, text, sizeof activity - 1);
    // A text of 255 characters or more is cut to 255, and strncpy then leaves no terminator, so
    // the last byte is set by hand.
    activity[sizeof activity - 1] = '\0';
}

#if defined(_WIN32)
namespace {
LONG WINAPI report(EXCEPTION_POINTERS *info) {
    fprintf(stdout, "[FAIL] crashed with exception 0x%08lx at %p while processing: %s\n",
            (unsigned long)info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress, activity);
    // Flushed here because stdout may still hold the line in its buffer when the process ends.
    fflush(stdout);
    return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

void install_crash_report() { SetUnhandledExceptionFilter(report); }
#else
namespace {
void report(int signal_number) {
    // Only async-signal-safe calls here.
    const char *head = "crashed with a fatal signal while processing: ";
    ssize_t ignored = write(2, head, strlen(head));
    ignored = write(2, activity, strlen(activity));
    ignored = write(2, "\n", 1);
    (void)ignored;
    // Restoring the default action and raising the signal again lets the process die of the same
    // signal after the message.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}
}  // namespace

void install_crash_report() {
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        std::signal(s, report);
}
#endif

}  // namespace wintest
