// The tool's side of the editor's interface, for a filter core of its own: the run-time
// FILTER record with the settings in its slider and check-box arrays, and the two host
// services, over the frames of a FrameRing. Frames go through the core in bands
// (pipeline/frame_slices.h): plan() on one thread, then the bands on any.
#pragma once

#include "base/aviutl_filter.h"
#include "pipeline/frame_slices.h"
#include "cli/command/options.h"
#include "cli/run/frame_ring.h"

namespace cli {

class CoreBinding {
  public:
    // Throws std::bad_alloc when the core cannot be made.
    CoreBinding(const Settings &settings, const FrameRing &ring);
    ~CoreBinding();
    CoreBinding(const CoreBinding &) = delete;
    CoreBinding &operator=(const CoreBinding &) = delete;

    // Plans frame n, whose picture is the ring's; false where the editor's frame would fail.
    bool plan(int n, SlicePlan &plan);

  private:
    // FILTER first, so that the fp the core hands back to a service leads here.
    struct Record {
        FILTER filter;
        CoreBinding *self;
    };
    static BOOL VANTREL_CDECL set_cache_size(void *fp, int w, int h, int d, int flag);
    static PIXEL_YC *VANTREL_CDECL get_frame(void *fp, void *editp, int n, int *w, int *h);

    Record record_{};
    EXFUNC exfunc_{};
    EditorValues values_{};  // the slider and check-box arrays the core reads
    VantrelCore *core_ = nullptr;
    const FrameRing &ring_;
};

}  // namespace cli
