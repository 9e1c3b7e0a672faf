#include "cli/run/core_binding.h"

#include <new>

namespace cli {

CoreBinding::CoreBinding(const Settings &s, const FrameRing &ring)
    : settings_(filter_settings(s)), ring_(ring) {
    core_ = core_create();
    if (!core_)
        throw std::bad_alloc();
}

CoreBinding::~CoreBinding() { core_destroy(core_); }

bool CoreBinding::plan(int n, SlicePlan &plan) {
    if (!ring_.has(n))
        return false;
    // No picture: the bands make the rows they read from the ring's samples.
    const PictureView picture{nullptr, ring_.w(), ring_.h(), ring_.max_w()};
    return slices_plan(core_, settings_, picture, n, NeighbourSource{shown, this}, &plan);
}

NeighbourFrame CoreBinding::shown(void *self, int n) {
    return NeighbourFrame{((CoreBinding *)self)->ring_.has(n), nullptr};
}

}  // namespace cli
