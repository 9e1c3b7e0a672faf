#include "cli/run/core_binding.h"

#include <new>

#include "base/settings.h"

namespace cli {

CoreBinding::CoreBinding(const Settings &s, const FrameRing &ring) : ring_(ring) {
    values_ = editor_values(s);
    values_.check[CHECK_MULTITHREAD] = 0;  // the bands are the tool's threads
    record_.filter.track_n = TRACK_COUNT;
    record_.filter.check_n = CHECK_COUNT;
    record_.filter.track = values_.track;
    record_.filter.check = values_.check;
    exfunc_.set_ycp_filtering_cache_size = set_cache_size;
    exfunc_.get_ycp_filtering_cache_ex = get_frame;
    record_.filter.exfunc = &exfunc_;
    record_.self = this;
    core_ = core_create();
    if (!core_)
        throw std::bad_alloc();
}

CoreBinding::~CoreBinding() { core_destroy(core_); }

bool CoreBinding::plan(int n, SlicePlan &plan) {
    const PIXEL_YC *picture = ring_.frame(n);
    if (!picture)
        return false;
    FILTER_PROC_INFO info{};
    info.ycp_edit = const_cast<PIXEL_YC *>(picture);  // a token: the bands get rows made for them
    info.w = ring_.w();
    info.h = ring_.h();
    info.max_w = ring_.max_w();
    info.max_h = ring_.h();
    info.frame = n;
    info.org_w = ring_.w();
    info.org_h = ring_.h();
    info.editp = this;
    info.yc_size = (int)sizeof(PIXEL_YC);
    info.line_size = ring_.max_w() * (int)sizeof(PIXEL_YC);
    return slices_plan(core_, &record_.filter, &info, &plan) != FALSE;
}

// The ring holds every frame the core asks for; there is nothing to reserve.
BOOL VANTREL_CDECL CoreBinding::set_cache_size(void *, int, int, int, int) { return TRUE; }

PIXEL_YC *VANTREL_CDECL CoreBinding::get_frame(void *fp, void *, int n, int *w, int *h) {
    const FrameRing &ring = ((Record *)fp)->self->ring_;
    const PIXEL_YC *picture = ring.frame(n);
    if (!picture)
        return nullptr;
    if (w)
        *w = ring.w();
    if (h)
        *h = ring.h();
    return const_cast<PIXEL_YC *>(picture);
}

}  // namespace cli
