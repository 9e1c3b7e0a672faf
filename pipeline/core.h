// One filter instance: everything the frame path keeps between calls (the kernels in use,
// the motion-map store, the worker with its lock and job slot). Its owner creates, passes
// and destroys it; the editor binding keeps the one instance the editor needs, and tests,
// benchmarks and the command-line tool make their own.
#pragma once

#include "base/aviutl_filter.h"
#include "kernel_tables.h"
#include "motion_store.h"
#include "worker.h"

struct VantrelCore {
    KernelTables tables;
    MotionStore motion_store;
    Worker worker;
};

// An instance with the MMX kernels in its tables, SSE not yet allowed, an empty store and no
// worker: safe to run before core_start.
void core_init(VantrelCore *core);
// The start-up of filter_init: the processor probe fills the tables; then the worker starts.
void core_start(VantrelCore *core);
// The shut-down of filter_exit: the store's buffers go, then the worker stops.
void core_stop(VantrelCore *core);
// The settings events that change what a cached map would hold.
void core_update(VantrelCore *core, int status);

// A heap instance for owners that run many (tests, the command-line tool): created and
// started with the probe's kernels, but without a worker thread, which only the editor's
// two-thread frames use; core_destroy stops and frees it. Null when memory ran out.
VantrelCore *core_create(void);
void core_destroy(VantrelCore *core);

// What every frame asks first: the host's cache of three frames and the store's buffers for
// the frame's geometry. FALSE fails the frame before any kernel runs.
BOOL frame_reserve(VantrelCore *core, FILTER *fp, FILTER_PROC_INFO *fpip);

// The frame path: low-pass into ycp_temp, motion maps, blend, optional motion display, then
// the exchange of ycp_edit and ycp_temp.
BOOL filter_frame(VantrelCore *core, FILTER *fp, FILTER_PROC_INFO *fpip);
