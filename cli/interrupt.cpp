#include "interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace cli {

namespace {

// Lock-free, so that the handler may store it and any thread of the run may read it.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

extern "C" void record_signal(int signal_number) { stop_signal.store(signal_number); }

const int STOP_SIGNALS[] = {
    SIGINT, SIGTERM,
#if !defined(_WIN32)
    SIGHUP,
#endif
};

}  // namespace

void catch_interrupts() {
    for (int signal_number : STOP_SIGNALS) {
#if defined(_WIN32)
        std::signal(signal_number, record_signal);
#else
        struct sigaction action = {};
        struct sigaction before = {};
        if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = record_signal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read or write blocked on a pipe returns EINTR and sees the flag.
        action.sa_flags = 0;
        sigaction(signal_number, &action, nullptr);
#endif
    }
}

int interrupt_signal() { return stop_signal.load(); }

std::string interrupt_text() {
    switch (interrupt_signal()) {
    case SIGINT:
        return "interrupted by SIGINT";
    case SIGTERM:
        return "interrupted by SIGTERM";
#if !defined(_WIN32)
    case SIGHUP:
        return "interrupted by SIGHUP";
#endif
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
