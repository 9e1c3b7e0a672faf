#include "callbacks.h"

#include "base/settings.h"
#include "pipeline/kernel_tables.h"
#include "pipeline/motion_store.h"
#include "pipeline/worker.h"

BOOL VANTREL_CDECL filter_init(FILTER *) {
    kernel_tables_init();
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
