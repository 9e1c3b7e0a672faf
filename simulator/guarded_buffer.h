// Buffers placed against an inaccessible guard page, so that code reading or writing one
// element past either end faults at once: the strict host's images, and the kernel tests'.
#pragma once

#include <cstddef>

namespace hostsim {

enum class GuardAt { END, START };

class GuardedBuffer {
  public:
    // `bytes` usable bytes whose last byte touches the trailing guard page (END) or whose
    // first byte touches the leading guard page (START).
    GuardedBuffer(size_t bytes, GuardAt where);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    void *data() const { return data_; }
    size_t size() const { return bytes_; }
    template <typename T> T *as() const { return static_cast<T *>(data_); }

  private:
    void *mapping_ = nullptr;
    size_t mapping_bytes_ = 0;
    void *data_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace hostsim
