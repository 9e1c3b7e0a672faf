#include "cli/io/interrupt.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#if defined(__linux__)
#include <sys/eventfd.h>
#endif

#include "cli/io/descriptors.h"

namespace cli {

namespace {

// Lock-free, so that the handler may store it and any thread of the run may read it.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

// The wake descriptor: the handler makes it readable, and waits poll it. On Linux one
// eventfd (both ends at once, so that even a process left one free descriptor by `ulimit -n`
// has it), elsewhere a pipe. -1 when absent.
int wake_read = -1;
int wake_write = -1;

void wake_all() {
#if defined(__linux__)
    const uint64_t one = 1;
    ssize_t ignored = ::write(wake_write, &one, sizeof one);
#else
    ssize_t ignored = ::write(wake_write, "", 1);
#endif
    (void)ignored;  // a full pipe (a saturated counter) has been woken already
}

extern "C" void record_signal(int signal_number) {
    int none = 0;
    stop_signal.compare_exchange_strong(none, signal_number);  // the first one is told
    if (wake_write >= 0) {
        int saved = errno;  // the interrupted code may be about to read errno
        wake_all();
        errno = saved;
    }
}

// Every signal whose default would end the tool without its clean-up, and that a user,
// a service manager or a timer sends to stop a program. SIGPIPE and SIGXFSZ are ignored
// instead: they come as EPIPE and EFBIG on the write that caused them.
const int STOP_SIGNALS[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
};

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : STOP_SIGNALS)
        sigaddset(&set, signal_number);
    return set;
}

}  // namespace

void catch_interrupts() {
    int ends[2] = {-1, -1};
#if defined(__linux__)
    if (wake_read < 0) {
        ends[0] = above_standard_streams(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (ends[0] >= 0)
            wake_read = wake_write = ends[0];
    }
#else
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
#endif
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

bool waits_can_be_woken() { return wake_read >= 0; }

void keep_signals_off_this_thread() {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void cancel_waits() {
    if (wake_write >= 0)
        wake_all();
}

void end_cancel() {
    if (wake_read < 0)
        return;
    uint64_t bytes[8];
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

namespace {

// Waits up to `ms` milliseconds for the wake descriptor; true when it woke.
bool woken_within(int ms) {
    pollfd wake = {wake_read, POLLIN, 0};
    return ::poll(&wake, 1, ms) > 0 && (wake.revents & POLLIN);
}

int interrupted() {
    errno = EINTR;
    return -1;
}

}  // namespace

int open_waking(const char *path, int flags) {
    if (interrupt_signal())
        return interrupted();
    if (wake_read < 0 || (flags & O_NONBLOCK))
        return ::open(path, flags);
    const int access = flags & O_ACCMODE;
    // Without O_NONBLOCK an open for reading waits for a writer and one for writing waits for
    // a reader; with it neither waits, and the waiting is done here, where the wake-up
    // reaches it.
    int fd = ::open(path, flags | O_NONBLOCK);
    // A FIFO with no reader yet refuses a writer: asked again until a reader comes. Nothing
    // tells of a reader's coming, so the asking is paced, from 1 ms up to 50 ms.
    struct stat info;
    if (fd < 0 && errno == ENXIO && access == O_WRONLY && ::stat(path, &info) == 0 &&
        S_ISFIFO(info.st_mode)) {
        for (int pause = 1; fd < 0; pause = std::min(2 * pause, 50)) {
            if (woken_within(pause) || interrupt_signal())
                return interrupted();
            fd = ::open(path, flags | O_NONBLOCK);
            if (fd < 0 && errno != ENXIO)
                return -1;
        }
    }
    if (fd < 0)
        return fd;
    if (access == O_RDONLY && fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
        // Opened at once: a writer's first bytes, or its going (POLLHUP, which Linux reports
        // only for writers that came after this open), end the wait open() would have had.
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;  // the read that follows reports what is wrong
            if (fds[1].revents || interrupt_signal()) {
                ::close(fd);
                return interrupted();
            }
            if (fds[0].revents)
                break;
        }
    }
    const int now = fcntl(fd, F_GETFL);
    if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

size_t room_to_write(int fd, size_t wanted) {
    // A pipe or socket that poll calls writable has room for at least PIPE_BUF bytes
    // (Linux: one free page of the pipe); more is a guess from what it holds.
    constexpr size_t PAGE = PIPE_BUF;
    struct stat info;
    if (wanted <= PAGE || fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
        return wanted;
    size_t room = PAGE;
#if defined(__linux__) && defined(F_GETPIPE_SZ)
    const int capacity = S_ISFIFO(info.st_mode) ? fcntl(fd, F_GETPIPE_SZ) : -1;
    int queued = 0;
    if (capacity > 0 && ioctl(fd, FIONREAD, &queued) == 0 && queued >= 0) {
        // Each page of the pipe holds at most one page of bytes, and the pages at either
        // end may be partly used.
        const size_t used = ((size_t)queued + PAGE - 1) / PAGE + 1;
        const size_t pages = (size_t)capacity / PAGE;
        if (pages > used)
            room = std::max(room, (pages - used) * PAGE);
    }
#endif
    return std::min(wanted, room);
}

std::string interrupt_text() {
    switch (interrupt_signal()) {
    case SIGINT:
        return "interrupted by SIGINT";
    case SIGTERM:
        return "interrupted by SIGTERM";
    case SIGHUP:
        return "interrupted by SIGHUP";
    case SIGQUIT:
        return "interrupted by SIGQUIT";
    case SIGUSR1:
        return "interrupted by SIGUSR1";
    case SIGUSR2:
        return "interrupted by SIGUSR2";
    case SIGALRM:
        return "interrupted by SIGALRM";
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
