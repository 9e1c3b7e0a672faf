// The motion-map store of one filter instance: two 16-byte-aligned buffers, one per frame
// parity, each tagged with the frame whose map it holds. A map tagged F describes the motion
// between frames F-1 and F. Runs on the thread that calls the instance; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter_settings.h"
#include "kernel_tables.h"
#include "neighbours.h"
#include "picture.h"

enum : int { NO_FRAME = -1 };

// The allocator behind the buffers (16-byte aligned); tests replace it to make a reservation
// fail.
typedef void *(*MotionStoreAlloc)(size_t bytes);
typedef void (*MotionStoreFree)(void *block);

struct MotionStore {
    int16_t *even_buffer;
    int16_t *odd_buffer;
    int even_tag;
    int odd_tag;
    int buffer_size;  // bytes of each buffer of the current pair
    // Geometry the tagged maps were computed for: a map is only reused at the same
    // width, height and stride, even when the byte size would allow another geometry.
    int map_w;
    int map_h;
    int map_stride;
    MotionStoreAlloc alloc;
    MotionStoreFree release;
};

// An empty store with the default allocator.
void motion_store_init(MotionStore *store);

// Byte size of each buffer for a frame: (h + 1) * max_w * 4, or -1 when the geometry is
// not a picture or the size does not fit in a signed 32-bit integer.
int motion_store_size(int w, int h, int max_w);

// True when both buffers exist with `size` bytes each; false when an allocation failed (the
// store is then empty, and the next reservation tries again).
bool motion_store_reserve(MotionStore *store, int size);
// The map(s) of frame n, whose input is `current`, computed where the store does not hold
// them against the neighbours `source` gives. Without the next-frame setting the result is
// the map of frame n; with it, the map of frame n + 1 (frame n's is in the other buffer).
int16_t *motion_store_fetch(MotionStore *store, const KernelTables *tables,
                            const FilterSettings &settings, const PictureView &current, int n,
                            const NeighbourSource &source);
void motion_store_invalidate(MotionStore *store);
void motion_store_release(MotionStore *store);

// Passing nulls restores the default allocator.
void motion_store_set_allocator(MotionStore *store, MotionStoreAlloc alloc, MotionStoreFree release);

// A fetch in two halves, so that the maps can be computed in bands of rows by several
// threads: the plan does everything on the calling thread that asks for neighbours and moves
// the tags, and lists the maps still to compute; the bands then fill rows of them.
struct MapJob {
    int16_t *buffer;
    int other_frame;        // the neighbour compared with; NO_FRAME: none, the map says "no motion"
    const PIXEL_YC *other;  // its picture, where the source gave one
};
struct MapPlan {
    MapJob jobs[2];
    int count;
    int16_t *fetched;  // what motion_store_fetch returns
    MotionKernel kernel;
    int threshold;
};
void motion_store_plan(MotionStore *store, const KernelTables *tables,
                       const FilterSettings &settings, const PictureView &current, int n,
                       const NeighbourSource &source, MapPlan *plan);
