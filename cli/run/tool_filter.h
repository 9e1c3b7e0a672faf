// The tool's filter: one core of its own with the run's settings, whose neighbours are the
// frames the ring shows. Frames go through the core in bands (core/frame_slices.h): plan() on
// one thread, then the bands on any, each making the rows it reads from the ring's samples.
#pragma once

#include "cli/command/options.h"
#include "cli/run/frame_ring.h"
#include "core/filter_settings.h"
#include "core/frame_slices.h"

namespace cli {

class ToolFilter {
  public:
    // Throws std::bad_alloc when the core cannot be made.
    ToolFilter(const Settings &settings, const FrameRing &ring);
    ~ToolFilter();
    ToolFilter(const ToolFilter &) = delete;
    ToolFilter &operator=(const ToolFilter &) = delete;

    // Plans frame n, which the ring holds; false when the store's buffers cannot be had.
    bool plan(int n, SlicePlan &plan);

  private:
    static NeighbourFrame shown(void *self, int n);

    FilterSettings settings_;
    VantrelCore *core_ = nullptr;
    const FrameRing &ring_;
};

}  // namespace cli
