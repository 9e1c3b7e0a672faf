// Whole fixed-size messages over pipes between the tool's processes. Messages are far
// below PIPE_BUF, so each write is atomic; reads and writes retry on EINTR.
#pragma once

#include <cstddef>

namespace cli {

// True when all `bytes` were written.
bool write_message(int fd, const void *data, size_t bytes);
// The same, lending the pages to the pipe instead of copying them where the system can:
// the caller must leave them unchanged until the reader has taken them.
bool lend_message(int fd, const void *data, size_t bytes);
// True when all `bytes` were read; false at the end of the pipe, on an error, or when a
// signal asked the tool to stop (interrupt.h).
bool read_message(int fd, void *data, size_t bytes);

}  // namespace cli
