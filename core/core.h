// One filter instance in the core's own terms: the kernels in use and the motion-map store.
// Its owner (a door: an editor's binding, the tool, a benchmark, a test) creates, passes and
// destroys it, and hands it typed settings, picture views and a source of neighbour frames
// (frame_slices.h); the core knows nothing of who calls it.
#pragma once

#include <cstddef>

#include "kernel_tables.h"
#include "motion_store.h"

struct VantrelCore {
    KernelTables tables;
    MotionStore motion_store;
};

// An instance with the MMX kernels in its tables, SSE not yet allowed, and an empty store:
// safe to run before core_start.
void core_init(VantrelCore *core);
// The processor probe fills the tables with the widest kernels this machine runs.
void core_start(VantrelCore *core);
// Frees the store's buffers; the instance can be started and used again.
void core_stop(VantrelCore *core);
// After a change of a setting that alters what a map holds (the motion threshold, the SIMD
// kernels) or of the input itself: no cached map is used again.
void core_forget_maps(VantrelCore *core);

// A heap instance, initialised and started. Null when memory ran out.
VantrelCore *core_create(void);
void core_destroy(VantrelCore *core);

// The store's buffers for pictures of w x h pixels, rows `stride` apart. False, with nothing
// touched, when the geometry is no picture or too large for the store; false, with the store
// empty, when memory ran out.
bool core_reserve(VantrelCore *core, int w, int h, int stride);
// What the store holds for such pictures, in bytes (both buffers); 0 for no picture.
size_t core_store_bytes(int w, int h, int stride);
