// The motion-map store: two 16-byte-aligned buffers, one per frame parity, each tagged with
// the frame whose map it holds. A map tagged F describes the motion between frames F-1 and F.
// Runs on the host's calling thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/aviutl_filter.h"

enum : int { NO_FRAME = -1 };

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
};

extern MotionStore motion_store;

// Byte size of each buffer for a frame: (h + 1) * max_w * 4, or -1 when the geometry is
// not a picture or the size does not fit in a signed 32-bit integer.
int motion_store_size(int w, int h, int max_w);

BOOL motion_store_reserve(int size);
int16_t *motion_store_fetch(FILTER *fp, FILTER_PROC_INFO *fpip);
void motion_store_invalidate(void);
void motion_store_release(void);

// The allocator behind the buffers (16-byte aligned); tests replace it to make a
// reservation fail. Passing nulls restores the default.
typedef void *(*MotionStoreAlloc)(size_t bytes);
typedef void (*MotionStoreFree)(void *block);
void motion_store_set_allocator(MotionStoreAlloc alloc, MotionStoreFree release);
