#include "cli/io/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>

#include "cli/io/descriptors.h"

namespace cli {

namespace {

// Lock-free, so that the handler may store it and any thread of the run may read it.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

// The wake pipe: the handler writes a byte, and waits poll the read end. -1 when absent.
int wake_read = -1;
int wake_write = -1;

extern "C" void record_signal(int signal_number) {
    stop_signal.store(signal_number);
    if (wake_write >= 0) {
        int saved = errno;  // the interrupted code may be about to read errno
        ssize_t ignored = ::write(wake_write, "", 1);
        (void)ignored;      // a full pipe has been woken already
        errno = saved;
    }
}

const int STOP_SIGNALS[] = {
    SIGINT, SIGTERM,
    SIGHUP,
};

}  // namespace

void catch_interrupts() {
    int ends[2];
    if (wake_read < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        // A closed stdin or stdout would otherwise hand its number to the pipe, and the run
        // would read its own wake-ups as the video. (The copies share O_NONBLOCK.)
        ends[0] = above_standard_streams(ends[0]);
        ends[1] = above_standard_streams(ends[1]);
        if (ends[0] >= 0 && ends[1] >= 0) {
            wake_read = ends[0];
            wake_write = ends[1];
        } else {
            for (int end : ends)
                if (end >= 0)
                    ::close(end);
        }
    }
    for (int signal_number : STOP_SIGNALS) {
        struct sigaction action = {};
        struct sigaction before = {};
        if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = record_signal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read or write blocked on a pipe returns EINTR and sees the flag.
        action.sa_flags = 0;
        sigaction(signal_number, &action, nullptr);
    }
}

int interrupt_signal() { return stop_signal.load(); }

int interrupt_wake_fd() { return wake_read; }

void cancel_waits() {
    if (wake_write >= 0) {
        ssize_t ignored = ::write(wake_write, "", 1);
        (void)ignored;  // a full pipe wakes every wait already
    }
}

void end_cancel() {
    if (wake_read < 0)
        return;
    char bytes[64];
    while (::read(wake_read, bytes, sizeof bytes) > 0) {
    }
    if (interrupt_signal())
        cancel_waits();  // the signal's own byte may have been drained with ours
}


bool wait_ready(int fd, short events) {
    // Without the pipe (signals not caught, or ignored in a filter process) there is
    // nothing to watch: the call itself waits, and EINTR is its only news of a signal.
    if (wake_read < 0)
        return !interrupt_signal();
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wake_read, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR)
                return true;  // the read or write that follows reports the error
            continue;         // the pipe is readable now if the signal asked to stop
        }
        if (fds[0].revents)
            return true;
        if (fds[1].revents)
            return false;
    }
}

std::string interrupt_text() {
    switch (interrupt_signal()) {
    case SIGINT:
        return "interrupted by SIGINT";
    case SIGTERM:
        return "interrupted by SIGTERM";
    case SIGHUP:
        return "interrupted by SIGHUP";
    default:
        return "interrupted by signal " + std::to_string(interrupt_signal());
    }
}

void die_of_interrupt() {
    int signal_number = interrupt_signal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    std::_Exit(128 + signal_number);  // should the signal not end the process after all
}

}  // namespace cli
