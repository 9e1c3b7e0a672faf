// Byte streams under the YUV4MPEG2 reader and writer: a file descriptor (file, pipe or
// terminal) or, for tests, memory. Reads and writes retry on EINTR and short transfers.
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
    const std::string &error() const { return error_; }

  protected:
    std::string error_;
};

class OutputStream {
  public:
    virtual ~OutputStream() = default;
    // Writes all `bytes` bytes or fails; on failure error() says why.
    virtual bool write_all(const void *data, size_t bytes) = 0;
    // Hands everything written so far to the system (once per frame, so that a failure is
    // told with the frame it belongs to); false with error() on failure.
    virtual bool flush() { return true; }
    // Flushes and closes; false with error() on failure.
    virtual bool finish() { return flush(); }
    const std::string &error() const { return error_; }

  protected:
    std::string error_;
};

// Reads from a descriptor; owns it when `owned`.
class FdInput : public InputStream {
  public:
    FdInput(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~FdInput() override;
    long read_some(void *data, size_t bytes) override;

  private:
    int fd_;
    bool owned_;
};

// Writes to a descriptor through a buffer; owns it when `owned` (then finish() closes it).
class FdOutput : public OutputStream {
  public:
    FdOutput(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~FdOutput() override;
    bool write_all(const void *data, size_t bytes) override;
    bool flush() override;
    bool finish() override;

  private:
    bool write_fd(const uint8_t *data, size_t bytes);

    int fd_;
    bool owned_;
    bool failed_ = false;
    std::vector<uint8_t> buffer_;
};

class MemoryInput : public InputStream {
  public:
    // Hands out at most `chunk` bytes per read, to exercise short reads.
    explicit MemoryInput(std::vector<uint8_t> bytes, size_t chunk = SIZE_MAX)
        : bytes_(std::move(bytes)), chunk_(chunk) {}
    long read_some(void *data, size_t bytes) override;

  private:
    std::vector<uint8_t> bytes_;
    size_t chunk_;
    size_t position_ = 0;
};

class MemoryOutput : public OutputStream {
  public:
    // Fails with "no space left on device" once more than `capacity` bytes are written.
    explicit MemoryOutput(size_t capacity = SIZE_MAX) : capacity_(capacity) {}
    bool write_all(const void *data, size_t bytes) override;
    const std::vector<uint8_t> &bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t capacity_;
};

// A readable message for an errno value from a write: broken pipes and full disks are
// named in the words a user knows.
std::string write_error_text(int error_number);

}  // namespace cli
