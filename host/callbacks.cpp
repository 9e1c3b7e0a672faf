#include "callbacks.h"

#include "base/settings.h"
#include "base/simd_level.h"
#include "base/sse_probe.h"
#include "pipeline/kernel_tables.h"
#include "pipeline/motion_store.h"
#include "pipeline/worker.h"

BOOL VANTREL_CDECL filter_init(FILTER *) {
    sse_usable = sse_probe();
    // The wider variants use XMM registers, which the SSE trial proved the system supports.
    simd_select(sse_usable ? simd_level_detect() : SIMD_LEVEL_MMX);
    worker_start();
    return TRUE;
}

BOOL VANTREL_CDECL filter_exit(FILTER *) {
    motion_store_release();
    worker_stop();
    return TRUE;
}

BOOL VANTREL_CDECL filter_update(FILTER *, int status) {
    // Settings that change what a cached map would hold (the threshold, the kernel that
    // computes it) or all settings at once discard the cached maps.
    switch (status) {
    case FILTER_UPDATE_STATUS_ALL:
    case FILTER_UPDATE_STATUS_TRACK + TRACK_MOTION:
    case FILTER_UPDATE_STATUS_CHECK + CHECK_SIMD:
    case FILTER_UPDATE_STATUS_CHECK + CHECK_MULTITHREAD:
        motion_store_invalidate();
        break;
    default:
        break;
    }
    return TRUE;
}
