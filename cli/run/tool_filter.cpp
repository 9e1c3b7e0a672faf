#include "cli/run/tool_filter.h"

#include <new>

namespace cli {

ToolFilter::ToolFilter(const Settings &s, const FrameRing &ring)
    : settings_(filter_settings(s)), ring_(ring) {
    core_ = core_create();
    if (!core_)
        throw std::bad_alloc();
}

ToolFilter::~ToolFilter() { core_destroy(core_); }

bool ToolFilter::plan(int n, SlicePlan &plan) {
    if (!ring_.has(n))
        return false;
    // No picture: the bands make the rows they read from the ring's samples.
    const PictureView picture{nullptr, ring_.w(), ring_.h(), ring_.max_w()};
    return slices_plan(core_, settings_, picture, n, NeighbourSource{shown, this}, &plan);
}

NeighbourFrame ToolFilter::shown(void *self, int n) {
    return NeighbourFrame{((ToolFilter *)self)->ring_.has(n), nullptr};
}

}  // namespace cli
