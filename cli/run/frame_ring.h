// The frames the bands may read, held as the stream's samples: n - 1, n and n + 1 for frame
// n, while frame n - 1's bands may still run. A band converts only the rows it reads into the
// filter's pixels, in memory of its own that stays in the cache, so no frame's whole picture
// is written to memory and read back.
#pragma once

#include "cli/y4m/y4m_format.h"
#include "cli/y4m/y4m_reader.h"

namespace cli {

class FrameRing {
  public:
    static constexpr int SLOTS = 4;

    explicit FrameRing(const PictureFormat &format) : w_(format.width), h_(format.height) {}
    int w() const { return w_; }
    int h() const { return h_; }
    int max_w() const { return w_; }
    RawFrame &slot(int n) { return slots_[n % SLOTS]; }
    const RawFrame &slot(int n) const { return slots_[n % SLOTS]; }
    // The frames the filter may see from now on: [first, end).
    void show(int first, int end) {
        first_ = first;
        end_ = end;
    }
    // Whether frame n is one the filter may see now.
    bool has(int n) const { return n >= 0 && n >= first_ && n < end_; }

  private:
    int w_, h_;
    RawFrame slots_[SLOTS];
    int first_ = 0, end_ = 0;
};

}  // namespace cli
