// The frames the bands may read, held as the stream's samples: n - 1, n and n + 1 for frame
// n, while frame n - 1's bands may still run. A band converts only the rows it reads into the editor's picture,
// in memory of its own that stays in the cache, so no frame's whole picture is written to
// memory and read back.
#pragma once

#include "base/aviutl_filter.h"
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
    // What the core is handed as frame n's picture, or null outside the frames shown. The
    // core only passes it back in its plan (never reads it); frame_of() tells whose it is.
    const PIXEL_YC *frame(int n) const {
        return n >= 0 && n >= first_ && n < end_ ? &tokens_[n % SLOTS] : nullptr;
    }
    // The frame of a pointer frame() gave, or -1.
    int frame_of(const PIXEL_YC *token) const {
        for (int n = first_ < 0 ? 0 : first_; n < end_; ++n)
            if (token == &tokens_[n % SLOTS])
                return n;
        return -1;
    }

  private:
    int w_, h_;
    RawFrame slots_[SLOTS];
    PIXEL_YC tokens_[SLOTS] = {};
    int first_ = 0, end_ = 0;
};

}  // namespace cli
