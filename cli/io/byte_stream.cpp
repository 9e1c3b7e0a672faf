#include "cli/io/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include <io.h>

#include "cli/io/win/wide_text.h"
// wait_ready's event names; Windows has no poll, and its wait ignores them.
#define POLLIN 1
#define POLLOUT 4
#include <sys/stat.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/io/interrupt.h"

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

long long FdInput::skip(uint64_t bytes) {
    // Only a regular file seeks; its size bounds the move, since a seek past the end would
    // succeed and hide a truncated frame.
#if defined(_WIN32)
    struct _stati64 status;
    if (_fstati64(fd_, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    const long long here = _lseeki64(fd_, 0, SEEK_CUR);
#else
    struct stat status;
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    const long long here = (long long)lseek(fd_, 0, SEEK_CUR);
#endif
    if (here < 0)
        return -1;
    const long long room = std::max<long long>(0, (long long)status.st_size - here);
    const long long n = (long long)std::min<uint64_t>(bytes, (uint64_t)room);
#if defined(_WIN32)
    if (_lseeki64(fd_, here + n, SEEK_SET) < 0)
        return -1;
#else
    if (lseek(fd_, (off_t)(here + n), SEEK_SET) < 0)
        return -1;
#endif
    return n;
}

long FdInput::read_some(void *data, size_t bytes) {
    size_t wanted = std::min(bytes, MAX_TRANSFER);
    for (;;) {
        if (!wait_ready(fd_, POLLIN)) {
            error_ = interrupt_text();
            return -1;
        }
        long got = (long)::read(fd_, data, (unsigned)wanted);
#if defined(_WIN32)
        // Ctrl-C reaches every program of a cmd pipeline: the end of the stream, or a read
        // the handler cancelled, is then news of the interruption.
        if (got <= 0 && interrupt_signal()) {
            error_ = interrupt_text();
            return -1;
        }
#endif
        if (got >= 0)
            return got;
        if (errno == EINTR) {
            if (!interrupt_signal())
                continue;
            error_ = interrupt_text();
            return -1;
        }
        error_ = std::strerror(errno);
        return -1;
    }
}

FdOutput::~FdOutput() {
    if (owned_ && fd_ >= 0)
        ::close(fd_);
}

bool FdOutput::stop_if_interrupted() {
    if (!interrupt_signal())
        return false;
    error_ = interrupt_text();
    failed_ = true;
    return true;
}

bool FdOutput::write_fd(const uint8_t *data, size_t bytes) {
    while (bytes > 0) {
        size_t chunk = std::min(bytes, MAX_TRANSFER);
        if (!wait_ready(fd_, POLLOUT) && stop_if_interrupted())
            return false;
#if defined(_WIN32)
        // WriteFile itself: the C runtime reports a write that stopped part-way (a full
        // disk) as a failure with no reason, though bytes went out.
        DWORD written = 0;
        if (!WriteFile((HANDLE)_get_osfhandle(fd_), data, (DWORD)chunk, &written, nullptr)) {
            const DWORD code = GetLastError();
            if (stop_if_interrupted())  // a write the Ctrl-C handler cancelled
                return false;
            error_ = win32_error_text(code);
            failed_ = true;
            return false;
        }
        long done = (long)written;
#else
        long done = (long)::write(fd_, data, (unsigned)room_to_write(fd_, chunk));
        if (done < 0) {
            int error_number = errno;
            if (error_number == EINTR) {
                // A signal that only interrupts the call is no reason to stop.
                if (!stop_if_interrupted())
                    continue;
                return false;
            }
            error_ = write_error_text(error_number);
            failed_ = true;
            return false;
        }
#endif
        if (done == 0) {
            // A descriptor that takes nothing would loop for ever; call it full.
            error_ = write_error_text(ENOSPC);
            failed_ = true;
            return false;
        }
        data += done;
        bytes -= (size_t)done;
        flushed_ += (uint64_t)done;
    }
    return true;
}

bool FdOutput::flush() {
    if (failed_)
        return false;
    if (buffer_.empty())
        return true;
    bool ok = write_fd(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

bool FdOutput::write_all(const void *data, size_t bytes) {
    if (failed_)
        return false;
    // An interruption stops the stream between frames, never inside one.
    if (flushed_ == committed_ && buffer_.empty() && stop_if_interrupted())
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // Large blocks (whole planes) go straight out; small ones (headers) are gathered.
    if (buffer_.size() + bytes > OUTPUT_BUFFER) {
        if (!flush())
            return false;
        if (bytes >= OUTPUT_BUFFER)
            return write_fd(p, bytes);
    }
    buffer_.insert(buffer_.end(), p, p + bytes);
    return true;
}

bool FdOutput::commit() {
    if (!flush())
        return false;
    committed_ = flushed_;
    ++commits_;
    return true;
}

bool FdOutput::close_fd() {
    if (!owned_ || fd_ < 0)
        return true;
    int fd = fd_;
    fd_ = -1;
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR) {
        error_ = write_error_text(errno);
        failed_ = true;
        return false;
    }
    return true;
}

bool FdOutput::finish() {
    if (finished_)
        return !failed_;
    finished_ = true;
    return flush() && close_fd();
}

std::string FdOutput::abandon() {
    if (finished_)
        return "";
    finished_ = true;
    // What is still buffered is an unfinished frame; it is not sent.
    buffer_.clear();
    close_fd();
    return "";
}

long long MemoryInput::skip(uint64_t bytes) {
    const size_t n = (size_t)std::min<uint64_t>(bytes, bytes_.size() - position_);
    position_ += n;
    skipped_ += n;
    return (long long)n;
}

long MemoryInput::read_some(void *data, size_t bytes) {
    size_t n = std::min({bytes, chunk_, bytes_.size() - position_});
    if (n > 0)
        std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return (long)n;
}

bool MemoryOutput::write_all(const void *data, size_t bytes) {
    if (bytes > capacity_ - std::min(capacity_, bytes_.size())) {
        error_ = write_error_text(ENOSPC);
        return false;
    }
    const uint8_t *p = static_cast<const uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + bytes);
    return true;
}

}  // namespace cli
