/*
 * Runs one frame for the host. filter_proc checks the geometry and reserves the host cache and the
 * map buffers, then picks the low-pass index. It hands the frame to the worker or runs it on this
 * thread, and finally swaps the two picture pointers.
 */
#include "filter_proc.h"

#include "base/settings.h"
#include "blend/motion_overlay.h"
#include "blend_choice.h"
#include "kernel_tables.h"
#include "motion_store.h"
#include "worker.h"

namespace {

void single_thread_frame(FILTER *fp, FILTER_PROC_INFO *fpip, int lp_index) {
    const int *track = fp->track;
    const int *check = fp->check;
    // The low-pass reads ycp_edit and writes ycp_temp; with motion off, that filtered picture is
    // the result.
    lowpass_kernels[lp_index](fpip->ycp_temp, fpip->ycp_edit, fpip->h, track[TRACK_TOP],
                              track[TRACK_BOTTOM], fpip->max_w, fpip->w);
    if (track[TRACK_MOTION] <= 0)
        return;
    BlendChoice blend = choose_blend(fp, motion_store_fetch(fp, fpip));
    blend_kernels[blend.index](fpip->ycp_temp, fpip->ycp_edit, blend.map_a, blend.map_b, fpip->h,
                               fpip->max_w, fpip->w);
    if (check[CHECK_SHOW_MOTION])
        motion_overlay(fpip->ycp_temp, blend.map_a, blend.map_b, check[CHECK_MAX], fpip->h,
                       fpip->max_w, fpip->w);
}

}  // namespace

BOOL VANTREL_CDECL filter_proc(FILTER *fp, FILTER_PROC_INFO *fpip) {
    // A geometry that is no picture, or whose map buffers would not fit in the 32-bit size
    // the store keeps, fails the frame before anything is touched.
    int size = motion_store_size(fpip->w, fpip->h, fpip->max_w);
    if (size < 0)
        return FALSE;
    if (!fp->exfunc->set_ycp_filtering_cache_size(fp, fpip->max_w, fpip->h, 3, 0))
        return FALSE;
    if (!motion_store_reserve(size))
        return FALSE;

    const int *track = fp->track;
    const int *check = fp->check;
    // lowpass_index clamps the tap setting to 0..6 and adds 7 when the SIMD box is set. For
    // example, tap 2 with SIMD on gives 9, the SIMD 7-tap kernel.
    int lp_index = lowpass_index(check[CHECK_SIMD], track[TRACK_TAP]);
    // The worker runs the low-pass while this thread computes the maps, so it is only used when
    // motion is on.
    if (check[CHECK_MULTITHREAD] && track[TRACK_MOTION] > 0 && worker_available())
        worker_frame(fp, fpip, lp_index);
    else
        single_thread_frame(fp, fpip, lp_index);

    // The result is in ycp_temp, so exchanging the pointers hands it to the host as ycp_edit.
    PIXEL_YC *output = fpip->ycp_temp;
    fpip->ycp_temp = fpip->ycp_edit;
    fpip->ycp_edit = output;
    return TRUE;
}
