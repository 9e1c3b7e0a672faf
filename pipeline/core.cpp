#include "core.h"

#include <new>

#include "base/settings.h"
#include "base/simd_level.h"
#include "blend_choice.h"

namespace {

void single_thread_frame(VantrelCore *core, FILTER *fp, FILTER_PROC_INFO *fpip, int lp_index) {
    const KernelTables &tables = core->tables;
    const int *track = fp->track;
    const int *check = fp->check;
    tables.lowpass_kernels[lp_index](fpip->ycp_temp, fpip->ycp_edit, fpip->h, track[TRACK_TOP],
                                     track[TRACK_BOTTOM], fpip->max_w, fpip->w);
    if (track[TRACK_MOTION] <= 0)
        return;
    const int16_t *fetched = motion_store_fetch(&core->motion_store, &tables, fp, fpip);
    BlendChoice blend = choose_blend(&core->motion_store, &tables, fp, fetched);
    tables.blend_kernels[blend.index](fpip->ycp_temp, fpip->ycp_edit, blend.map_a, blend.map_b,
                                      fpip->h, fpip->max_w, fpip->w);
    if (check[CHECK_SHOW_MOTION])
        tables.motion_overlay(fpip->ycp_temp, blend.map_a, blend.map_b, check[CHECK_MAX],
                              fpip->h, fpip->max_w, fpip->w);
}

}  // namespace

void core_init(VantrelCore *core) {
    // MMX from the start, so that nothing runs through an empty slot before the probe.
    core->tables.sse_usable = 0;
    kernel_tables_fill(&core->tables, SIMD_LEVEL_MMX);
    motion_store_init(&core->motion_store);
    worker_init(&core->worker, &core->tables);
}

void core_start(VantrelCore *core) {
    kernel_tables_init(&core->tables);
    worker_start(&core->worker);
}

void core_stop(VantrelCore *core) {
    motion_store_release(&core->motion_store);
    worker_stop(&core->worker);
}

void core_update(VantrelCore *core, int status) {
    // Settings that change what a cached map would hold (the threshold, the kernel that
    // computes it) or all settings at once discard the cached maps.
    switch (status) {
    case FILTER_UPDATE_STATUS_ALL:
    case FILTER_UPDATE_STATUS_TRACK + TRACK_MOTION:
    case FILTER_UPDATE_STATUS_CHECK + CHECK_SIMD:
    case FILTER_UPDATE_STATUS_CHECK + CHECK_MULTITHREAD:
        motion_store_invalidate(&core->motion_store);
        break;
    default:
        break;
    }
}

VantrelCore *core_create(void) {
    VantrelCore *core = new (std::nothrow) VantrelCore;
    if (!core)
        return nullptr;
    core_init(core);
    kernel_tables_init(&core->tables);
    return core;
}

void core_destroy(VantrelCore *core) {
    if (!core)
        return;
    core_stop(core);
    delete core;
}

BOOL frame_reserve(VantrelCore *core, FILTER *fp, FILTER_PROC_INFO *fpip) {
    // A geometry that is no picture, or whose map buffers would not fit in the 32-bit size
    // the store keeps, fails the frame before anything is touched.
    int size = motion_store_size(fpip->w, fpip->h, fpip->max_w);
    if (size < 0)
        return FALSE;
    if (!fp->exfunc->set_ycp_filtering_cache_size(fp, fpip->max_w, fpip->h, 3, 0))
        return FALSE;
    return motion_store_reserve(&core->motion_store, size);
}

BOOL filter_frame(VantrelCore *core, FILTER *fp, FILTER_PROC_INFO *fpip) {
    if (!frame_reserve(core, fp, fpip))
        return FALSE;

    const int *track = fp->track;
    const int *check = fp->check;
    int lp_index = lowpass_index(check[CHECK_SIMD], track[TRACK_TAP]);
    if (check[CHECK_MULTITHREAD] && track[TRACK_MOTION] > 0 && worker_available(&core->worker))
        worker_frame(&core->worker, &core->motion_store, fp, fpip, lp_index);
    else
        single_thread_frame(core, fp, fpip, lp_index);

    PIXEL_YC *output = fpip->ycp_temp;
    fpip->ycp_temp = fpip->ycp_edit;
    fpip->ycp_edit = output;
    return TRUE;
}
