#include "frame_path.h"

#include "core/blend_choice.h"
#include "settings.h"

namespace {

NeighbourFrame ask_editor(void *owner, int n) {
    const EditorFrames *frames = (const EditorFrames *)owner;
    GetCacheExFunc get_frame = frames->fp->exfunc->get_ycp_filtering_cache_ex;
    const PIXEL_YC *picture = get_frame(frames->fp, frames->editp, n, nullptr, nullptr);
    return NeighbourFrame{picture != nullptr, picture};
}

void single_thread_frame(VantrelCore *core, const FilterSettings &settings, FILTER *fp,
                         FILTER_PROC_INFO *fpip, int lp_index) {
    const KernelTables &tables = core->tables;
    tables.lowpass_kernels[lp_index](fpip->ycp_temp, fpip->ycp_edit, fpip->h, settings.top,
                                     settings.bottom, fpip->max_w, fpip->w);
    if (settings.motion <= 0)
        return;
    EditorFrames frames{fp, fpip->editp};
    const PictureView edit{fpip->ycp_edit, fpip->w, fpip->h, fpip->max_w};
    const int16_t *fetched = motion_store_fetch(&core->motion_store, &tables, settings, edit,
                                                fpip->frame, editor_neighbours(&frames));
    BlendChoice blend = choose_blend(&core->motion_store, &tables, settings, fetched);
    tables.blend_kernels[blend.index](fpip->ycp_temp, fpip->ycp_edit, blend.map_a, blend.map_b,
                                      fpip->h, fpip->max_w, fpip->w);
    if (settings.show_motion)
        tables.motion_overlay(fpip->ycp_temp, blend.map_a, blend.map_b, settings.use_max,
                              fpip->h, fpip->max_w, fpip->w);
}

}  // namespace

void editor_filter_init(EditorFilter *filter) {
    core_init(&filter->core);
    worker_init(&filter->worker, &filter->core.tables);
}

void editor_filter_start(EditorFilter *filter) {
    core_start(&filter->core);
    worker_start(&filter->worker);
}

void editor_filter_stop(EditorFilter *filter) {
    core_stop(&filter->core);
    worker_stop(&filter->worker);
}

void editor_filter_update(EditorFilter *filter, int status) {
    // Settings that change what a cached map would hold (the threshold, the kernel that
    // computes it) or all settings at once discard the cached maps.
    switch (status) {
    case FILTER_UPDATE_STATUS_ALL:
    case FILTER_UPDATE_STATUS_TRACK + TRACK_MOTION:
    case FILTER_UPDATE_STATUS_CHECK + CHECK_SIMD:
    case FILTER_UPDATE_STATUS_CHECK + CHECK_MULTITHREAD:
        core_forget_maps(&filter->core);
        break;
    default:
        break;
    }
}

FilterSettings editor_settings(const FILTER *fp) {
    FilterSettings s;
    for (int i = 0; i < TRACK_COUNT; ++i) {
        const SettingRow &row = SETTING_TABLE[track_row(i)];
        int v = fp->track[i];
        // A slider that stands for another value (v for 2v + 3 taps) is kept within its
        // range first, so that the mapping cannot overflow; the others go as the editor set them.
        if (row.scale != 1)
            v = v < row.minimum ? row.minimum : (v > row.maximum ? row.maximum : v);
        row.set(s, setting_typed(row, v));
    }
    for (int i = 0; i < CHECK_COUNT; ++i) {
        const SettingRow &row = SETTING_TABLE[check_row(i)];
        if (!row.door_only)  // the multithread box is the door's own
            row.set(s, fp->check[i] != 0);
    }
    return s;
}

NeighbourSource editor_neighbours(EditorFrames *frames) { return NeighbourSource{ask_editor, frames}; }

BOOL frame_reserve(EditorFilter *filter, FILTER *fp, FILTER_PROC_INFO *fpip) {
    // A geometry that is no picture, or whose map buffers would not fit in the 32-bit size
    // the store keeps, fails the frame before anything is touched.
    if (motion_store_size(fpip->w, fpip->h, fpip->max_w) < 0)
        return FALSE;
    if (!fp->exfunc->set_ycp_filtering_cache_size(fp, fpip->max_w, fpip->h, 3, 0))
        return FALSE;
    return core_reserve(&filter->core, fpip->w, fpip->h, fpip->max_w) ? TRUE : FALSE;
}

BOOL filter_frame(EditorFilter *filter, FILTER *fp, FILTER_PROC_INFO *fpip) {
    if (!frame_reserve(filter, fp, fpip))
        return FALSE;

    const FilterSettings settings = editor_settings(fp);
    const int lp_index = lowpass_index(settings.simd, taps_slot(settings.taps));
    if (fp->check[CHECK_MULTITHREAD] && settings.motion > 0 && worker_available(&filter->worker))
        worker_frame(&filter->worker, &filter->core.motion_store, settings, fp, fpip, lp_index);
    else
        single_thread_frame(&filter->core, settings, fp, fpip, lp_index);

    PIXEL_YC *output = fpip->ycp_temp;
    fpip->ycp_temp = fpip->ycp_edit;
    fpip->ycp_edit = output;
    return TRUE;
}
