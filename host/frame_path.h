// The 32-bit editor's side of the filter: one instance (the core and the worker that shares
// two-thread frames), the settings read from the editor's arrays, the neighbour frames asked
// of its cache service, and the frame path behind filter_proc.
#pragma once

#include "aviutl_filter.h"
#include "core/core.h"
#include "core/filter_settings.h"
#include "core/neighbours.h"
#include "worker.h"

struct EditorFilter {
    VantrelCore core;
    Worker worker;
};

// An instance safe to run before filter_init: MMX kernels, an empty store, no worker.
void editor_filter_init(EditorFilter *filter);
// filter_init's start-up: the processor probe fills the tables; then the worker starts.
void editor_filter_start(EditorFilter *filter);
// filter_exit's shut-down: the store's buffers go, then the worker stops.
void editor_filter_stop(EditorFilter *filter);
// filter_update: the settings events that change what a cached map would hold.
void editor_filter_update(EditorFilter *filter, int status);

// The settings as the editor's track and check arrays hold them now.
FilterSettings editor_settings(const FILTER *fp);

// Frames asked of get_ycp_filtering_cache_ex for the call `fp`, `editp`.
struct EditorFrames {
    FILTER *fp;
    void *editp;
};
NeighbourSource editor_neighbours(EditorFrames *frames);

// What every frame asks first: the editor's cache of three frames and the store's buffers for
// the frame's geometry. FALSE fails the frame before any kernel runs.
BOOL frame_reserve(EditorFilter *filter, FILTER *fp, FILTER_PROC_INFO *fpip);

// The frame path: low-pass into ycp_temp, motion maps, blend, optional motion display, then
// the exchange of ycp_edit and ycp_temp.
BOOL filter_frame(EditorFilter *filter, FILTER *fp, FILTER_PROC_INFO *fpip);
