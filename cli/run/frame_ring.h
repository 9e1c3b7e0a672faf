// The converted pictures the filter may ask for: frame n - 1, n and n + 1 while frame n is
// filtered, and frame n + 2, which is converted meanwhile, in the fourth slot.
#pragma once

#include <memory>

#include "base/aviutl_filter.h"
#include "cli/y4m/y4m_format.h"

namespace cli {

class FrameRing {
  public:
    static constexpr int SLOTS = 4;

    // Left uninitialised: a slot is converted into before it is shown, and clearing four
    // pictures would cost a pass over each and its page faults on one thread.
    explicit FrameRing(const PictureFormat &format)
        : w_(format.width), h_(format.height) {
        for (auto &slot : slots_)
            slot.reset(new PIXEL_YC[(size_t)w_ * (size_t)h_]);
    }
    int w() const { return w_; }
    int h() const { return h_; }
    int max_w() const { return w_; }
    PIXEL_YC *slot(int n) { return slots_[n % SLOTS].get(); }
    // The frames the filter may see from now on: [first, end).
    void show(int first, int end) {
        first_ = first;
        end_ = end;
    }
    // Frame n, or null outside the frames shown (before the stream, past its end, or not
    // yet read).
    const PIXEL_YC *frame(int n) const {
        return n >= 0 && n >= first_ && n < end_ ? slots_[n % SLOTS].get() : nullptr;
    }

  private:
    int w_, h_;
    std::unique_ptr<PIXEL_YC[]> slots_[SLOTS];
    int first_ = 0, end_ = 0;
};

}  // namespace cli
