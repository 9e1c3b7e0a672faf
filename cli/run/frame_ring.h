// The converted pictures the filter may ask for: frame n - 1, n and n + 1 while frame n is
// filtered, and frame n + 2, which is converted meanwhile, in the fourth slot.
#pragma once

#include "simulator/host_simulator.h"
#include "cli/y4m/y4m_format.h"

namespace cli {

class FrameRing {
  public:
    static constexpr int SLOTS = 4;

    explicit FrameRing(const PictureFormat &format) {
        for (hostsim::Image &slot : slots_)
            slot = hostsim::Image(format.width, format.height, format.width);
    }
    hostsim::Image &slot(int n) { return slots_[n % SLOTS]; }
    // The frames the filter may see from now on: [first, end).
    void show(int first, int end) {
        first_ = first;
        end_ = end;
    }
    // Frame n, or null outside the frames shown (before the stream, past its end, or not
    // yet read).
    const hostsim::Image *frame(int n) const {
        return n >= 0 && n >= first_ && n < end_ ? &slots_[n % SLOTS] : nullptr;
    }

  private:
    hostsim::Image slots_[SLOTS];
    int first_ = 0, end_ = 0;
};

}  // namespace cli
