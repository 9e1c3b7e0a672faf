#include "cli/io/descriptors.h"

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#include <stdint.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace cli {

int above_standard_streams(int fd) {
    if (fd < 0 || fd > 2)
        return fd;
#if defined(_WIN32)
    // No F_DUPFD: duplicates take the lowest free number, so at most three steps get past 2.
    int held[3] = {fd, -1, -1}, count = 1, moved = _dup(fd);
    while (moved >= 0 && moved <= 2 && count < 3) {
        held[count++] = moved;
        moved = _dup(fd);
    }
    int saved = errno;
    for (int i = 0; i < count; ++i)
        _close(held[i]);
    errno = saved;
    return moved;
#else
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
#endif
}

bool standard_stream_open(int fd) {
#if defined(_WIN32)
    // -2: the descriptor is not tied to a stream (a program started without a console).
    intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2;
#else
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
#endif
}

}  // namespace cli
