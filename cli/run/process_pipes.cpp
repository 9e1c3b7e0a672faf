/*
 * Moves fixed-size messages whole over pipe descriptors, looping over short transfers and retrying
 * calls that a signal interrupts. Writing either copies (write_message) or, on Linux, lends the
 * pages to the pipe with vmsplice, copying instead when the first call fails. Reading first waits
 * until the descriptor is ready, so that a request to stop can end the wait. On Windows every call
 * reports failure.
 */
#include "cli/run/process_pipes.h"

#include "cli/io/interrupt.h"

#include <cerrno>
#include <cstdint>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/uio.h>
#endif
#if !defined(_WIN32)
#include <poll.h>
#include <unistd.h>
#endif

namespace cli {

bool write_message(int fd, const void *data, size_t bytes) {
#if defined(_WIN32)
    (void)fd, (void)data, (void)bytes;
    return false;
#else
    const uint8_t *at = (const uint8_t *)data;
    while (bytes > 0) {
        ssize_t n = ::write(fd, at, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        bytes -= (size_t)n;
    }
    return true;
#endif
}

bool lend_message(int fd, const void *data, size_t bytes) {
#if defined(__linux__)
    const uint8_t *at = (const uint8_t *)data;
    while (bytes > 0) {
        iovec span{(void *)at, bytes};
        ssize_t n = vmsplice(fd, &span, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Only a failure before any byte has moved falls back to copying; once part of the message
        // is lent, a failure ends the message with false.
        if (n < 0 && at == data)
            return write_message(fd, data, bytes);  // not a pipe: copy after all
        if (n <= 0)
            return false;
        at += n;
        bytes -= (size_t)n;
    }
    return true;
#else
    return write_message(fd, data, bytes);
#endif
}

bool read_message(int fd, void *data, size_t bytes) {
#if defined(_WIN32)
    (void)fd, (void)data, (void)bytes;
    return false;
#else
    uint8_t *at = (uint8_t *)data;
    while (bytes > 0) {
        if (!wait_ready(fd, POLLIN))
            return false;  // a signal that asks to stop ends the wait
        ssize_t n = ::read(fd, at, bytes);
        if (n < 0 && errno == EINTR && !interrupt_signal())
            continue;  // a signal that asks to stop ends the wait
        if (n <= 0)
            return false;
        at += n;
        bytes -= (size_t)n;
    }
    return true;
#endif
}

}  // namespace cli
