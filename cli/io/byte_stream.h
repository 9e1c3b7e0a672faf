// Byte streams under the YUV4MPEG2 reader and writer: a file descriptor (file, pipe or
// terminal) or, for tests, memory. Reads and writes retry on short transfers, and on EINTR
// unless a signal asked the run to stop (interrupt.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

class InputStream {
  public:
    virtual ~InputStream() = default;
    // Reads up to `bytes` bytes: the count read, 0 at the end of the stream, -1 on an error
    // (then error() says why).
    virtual long read_some(void *data, size_t bytes) = 0;
    // Moves up to `bytes` bytes on without reading them, where the input can seek (a regular
    // file): the count moved on, short only at the end of the input; -1 where it cannot
    // seek, and the bytes are to be read instead.
    virtual long long skip(uint64_t bytes) {
        (void)bytes;
        return -1;
    }
    const std::string &error() const { return error_; }

  protected:
    std::string error_;
};

// Where the stream goes. Whole frames are the unit: the writer marks the end of each one with
// commit(), so that a regular file can be cut back to its last whole frame when the run
// fails or is interrupted, and an existing file is left alone until a frame is in.
class OutputStream {
  public:
    virtual ~OutputStream() = default;
    // Writes all `bytes` bytes or fails; on failure error() says why.
    virtual bool write_all(const void *data, size_t bytes) = 0;
    // Ends a whole frame: hands everything written so far to the system, where it is kept
    // whatever happens later (once per frame, so that a failure is told with its frame).
    // False with error() on failure.
    virtual bool commit() { return true; }
    // Ends a complete stream: flushes, puts the file in place and closes. False with
    // error() on failure.
    virtual bool finish() { return commit(); }
    // Ends a failed or interrupted stream: drops what came after the last commit where the
    // output allows it. Returns a line for the user on what the output now holds, or "".
    // Does nothing after finish().
    virtual std::string abandon() { return ""; }
    int commits() const { return commits_; }
    const std::string &error() const { return error_; }

  protected:
    std::string error_;
    int commits_ = 0;
};

// Reads from a descriptor; owns it when `owned`. A read broken off by an interrupting
// signal fails with the signal named.
class FdInput : public InputStream {
  public:
    FdInput(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~FdInput() override;
    long read_some(void *data, size_t bytes) override;
    long long skip(uint64_t bytes) override;
    int fd() const { return fd_; }

  private:
    int fd_;
    bool owned_;
};

// Writes to a descriptor through a buffer; owns it when `owned` (then finish() closes it).
// Pipes, terminals and devices are written this way: what was sent cannot be taken back.
class FdOutput : public OutputStream {
  public:
    FdOutput(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~FdOutput() override;
    bool write_all(const void *data, size_t bytes) override;
    bool commit() override;
    bool finish() override;
    std::string abandon() override;

  protected:
    bool flush();
    // Closes an owned descriptor; false with error() when the close reports a failure.
    bool close_fd();

    int fd_;
    bool owned_;
    bool failed_ = false;
    bool finished_ = false;
    uint64_t flushed_ = 0;   // bytes handed to the descriptor
    uint64_t committed_ = 0; // of which this many end on a frame boundary

  private:
    bool write_fd(const uint8_t *data, size_t bytes);
    bool stop_if_interrupted();

    std::vector<uint8_t> buffer_;
};

class MemoryInput : public InputStream {
  public:
    // Hands out at most `chunk` bytes per read, to exercise short reads.
    explicit MemoryInput(std::vector<uint8_t> bytes, size_t chunk = SIZE_MAX)
        : bytes_(std::move(bytes)), chunk_(chunk) {}
    long read_some(void *data, size_t bytes) override;
    // Seekable, like a regular file; skipped() counts the bytes passed over so.
    long long skip(uint64_t bytes) override;
    uint64_t skipped() const { return skipped_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t chunk_;
    size_t position_ = 0;
    uint64_t skipped_ = 0;
};

class MemoryOutput : public OutputStream {
  public:
    // Fails with "no space left on device" once more than `capacity` bytes are written.
    explicit MemoryOutput(size_t capacity = SIZE_MAX) : capacity_(capacity) {}
    bool write_all(const void *data, size_t bytes) override;
    bool commit() override {
        ++commits_;
        return true;
    }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t capacity_;
};

// A readable message for an errno value from a write: broken pipes and full disks are
// named in the words a user knows.
std::string write_error_text(int error_number);

}  // namespace cli
