/*
 * Descriptor streams for real runs and memory streams for tests. FdInput repeats reads that a
 * signal interrupts. FdOutput gathers small writes in a buffer of at most 1 MiB and sends larger
 * blocks straight through write_fd. It sets failed_ on any write or close error, after which
 * write_all, flush and finish all return false.
 */
#include "byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

// One system call moves at most this much, which every platform's count type can hold.
constexpr size_t MAX_TRANSFER = size_t(1) << 30;
constexpr size_t OUTPUT_BUFFER = size_t(1) << 20;

}  // namespace

std::string write_error_text(int error_number) {
    switch (error_number) {
    case EPIPE:
        return "the reader of the output went away (broken pipe)";
    case ENOSPC:
        return "no space left on device";
#ifdef EDQUOT
    case EDQUOT:
        return "disk quota exceeded";
#endif
    case EFBIG:
        return "the output file is too large for the file system";
    default:
        return std::strerror(error_number);
    }
}

FdInput::~FdInput() {
    if (owned_ && fd_ >= 0)
        ::close(fd_);
}

long FdInput::read_some(void *data, size_t bytes) {
    // Capped so the count fits the unsigned cast; a larger request simply gets a short read.
    size_t wanted = std::min(bytes, MAX_TRANSFER);
    for (;;) {
        long got = (long)::read(fd_, data, (unsigned)wanted);
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        error_ = std::strerror(errno);
        return -1;
    }
}

FdOutput::~FdOutput() {
    if (owned_ && fd_ >= 0)
        ::close(fd_);
}

bool FdOutput::write_fd(const uint8_t *data, size_t bytes) {
    while (bytes > 0) {
        size_t chunk = std::min(bytes, MAX_TRANSFER);
        long done = (long)::write(fd_, data, (unsigned)chunk);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            error_ = write_error_text(errno);
            failed_ = true;
            return false;
        }
        if (done == 0) {
            // A descriptor that takes nothing would loop for ever; call it full.
            error_ = write_error_text(ENOSPC);
            failed_ = true;
            return false;
        }
        data += done;
        bytes -= (size_t)done;
    }
    return true;
}

bool FdOutput::flush() {
    if (failed_)
        return false;
    if (buffer_.empty())
        return true;
    bool ok = write_fd(buffer_.data(), buffer_.size());
    // Cleared even after a failure; failed_ is then set, so those bytes are never sent again.
    buffer_.clear();
    return ok;
}

bool FdOutput::write_all(const void *data, size_t bytes) {
    if (failed_)
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // Large blocks (whole planes) go straight out; small ones (headers) are gathered.
    if (buffer_.size() + bytes > OUTPUT_BUFFER) {
        if (!flush())
            return false;
        // The buffer is now empty. With 900 KiB held and 200 KiB coming, the 900 KiB go out and
        // the 200 KiB start the buffer anew, while a block of 1 MiB or more bypasses it.
        if (bytes >= OUTPUT_BUFFER)
            return write_fd(p, bytes);
    }
    buffer_.insert(buffer_.end(), p, p + bytes);
    return true;
}

bool FdOutput::finish() {
    if (failed_)
        return false;
    if (!flush())
        return false;
    if (owned_) {
        // fd_ is cleared first, so the destructor never closes it again; an EINTR from close
        // counts as success.
        int fd = fd_;
        fd_ = -1;
        // Some file systems report a full disk only when the file is closed.
        if (::close(fd) != 0 && errno != EINTR) {
            error_ = write_error_text(errno);
            failed_ = true;
            return false;
        }
    }
    return true;
}

long MemoryInput::read_some(void *data, size_t bytes) {
    // The least of the request, the chunk limit and the bytes left. With 10 bytes left, chunk 4
    // and a request of 100, it gives 4; at the end it gives 0, which reads as end of stream.
    size_t n = std::min({bytes, chunk_, bytes_.size() - position_});
    if (n > 0)
        std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return (long)n;
}

bool MemoryOutput::write_all(const void *data, size_t bytes) {
    // The free room is capacity minus size, clamped at zero, so nothing wraps. With capacity 10
    // and 8 bytes held, 3 bytes fail and 2 succeed.
    if (bytes > capacity_ - std::min(capacity_, bytes_.size())) {
        error_ = write_error_text(ENOSPC);
        return false;
    }
    const uint8_t *p = static_cast<const uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + bytes);
    return true;
}

}  // namespace cli
