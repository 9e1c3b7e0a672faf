#include "motion_store.h"

#include <cstdlib>
#include <cstring>

#include "kernel_tables.h"
#include "base/settings.h"

#if defined(_WIN32)
#include <malloc.h>
#endif

MotionStore motion_store = {nullptr, nullptr, NO_FRAME, NO_FRAME, 0, 0, 0, 0};

namespace {

void *aligned_alloc16(size_t bytes) {
#if defined(_WIN32)
    return _aligned_malloc(bytes, 16);
#else
    void *block = nullptr;
    return posix_memalign(&block, 16, bytes) == 0 ? block : nullptr;
#endif
}

void aligned_free16(void *block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    free(block);
#endif
}

MotionStoreAlloc store_alloc = aligned_alloc16;
MotionStoreFree store_free = aligned_free16;

void free_buffers(void) {
    if (motion_store.even_buffer) {
        store_free(motion_store.even_buffer);
        motion_store.even_buffer = nullptr;
    }
    if (motion_store.odd_buffer) {
        store_free(motion_store.odd_buffer);
        motion_store.odd_buffer = nullptr;
    }
}

// Fills `buffer` with the map of the current frame against `other_frame`, or, when the host
// has no image for that frame, against `fallback_frame`: both neighbours are adjacent to the
// current frame and the map is symmetric, so either describes its motion. With neither image
// the map says "no motion". Returns whether the map is the one against `other_frame`, the only
// case in which the caller may tag it.
bool compute_map(FILTER *fp, FILTER_PROC_INFO *fpip, int16_t *buffer, int other_frame,
                 int fallback_frame) {
    GetCacheExFunc get_frame = fp->exfunc->get_ycp_filtering_cache_ex;
    const PIXEL_YC *other = get_frame(fp, fpip->editp, other_frame, nullptr, nullptr);
    bool exact = other != nullptr;
    if (!other)
        other = get_frame(fp, fpip->editp, fallback_frame, nullptr, nullptr);
    if (!other) {
        memset(buffer, 0, (size_t)fpip->h * (size_t)fpip->max_w * sizeof(int16_t));
        return false;
    }
    MotionKernel kernel = motion_kernels[motion_index(fp->check[CHECK_SIMD])];
    // The kernels take thresholds up to the slider's maximum.
    int threshold = fp->track[TRACK_MOTION] > 256 ? 256 : fp->track[TRACK_MOTION];
    kernel(other, fpip->ycp_edit, buffer, fpip->h, fpip->max_w, fpip->w, threshold);
    return exact;
}

int16_t *buffer_of(int frame) {
    return (frame & 1) ? motion_store.odd_buffer : motion_store.even_buffer;
}

int *tag_of(int frame) { return (frame & 1) ? &motion_store.odd_tag : &motion_store.even_tag; }

int16_t *held_map(int frame) {
    if (motion_store.even_tag == frame)
        return motion_store.even_buffer;
    if (motion_store.odd_tag == frame)
        return motion_store.odd_buffer;
    return nullptr;
}

// The map of `frame` against `other_frame`, taken from the store or computed into the
// buffer of the frame's parity. The tag is set before the host is asked and the kernel runs,
// and taken back when the map could not be computed as tagged.
int16_t *map_of(FILTER *fp, FILTER_PROC_INFO *fpip, int frame, int other_frame, int fallback_frame) {
    if (int16_t *held = held_map(frame))
        return held;
    int16_t *buffer = buffer_of(frame);
    int *tag = tag_of(frame);
    *tag = frame;
    if (!compute_map(fp, fpip, buffer, other_frame, fallback_frame))
        *tag = NO_FRAME;
    return buffer;
}

}  // namespace

int motion_store_size(int w, int h, int max_w) {
    if (w < 1 || h < 1 || max_w < w)
        return -1;
    int64_t size = ((int64_t)h + 1) * (int64_t)max_w * 4;
    if (size > INT32_MAX)
        return -1;
    return (int)size;
}

BOOL motion_store_reserve(int size) {
    if (size == motion_store.buffer_size && motion_store.even_buffer && motion_store.odd_buffer)
        return TRUE;
    free_buffers();
    motion_store.even_tag = NO_FRAME;
    motion_store.odd_tag = NO_FRAME;
    if (size <= 0)
        return FALSE;
    motion_store.even_buffer = (int16_t *)store_alloc((size_t)size);
    if (!motion_store.even_buffer)
        return FALSE;
    motion_store.odd_buffer = (int16_t *)store_alloc((size_t)size);
    if (!motion_store.odd_buffer) {
        store_free(motion_store.even_buffer);
        motion_store.even_buffer = nullptr;
        return FALSE;
    }
    motion_store.buffer_size = size;
    return TRUE;
}

int16_t *motion_store_fetch(FILTER *fp, FILTER_PROC_INFO *fpip) {
    if (motion_store.map_w != fpip->w || motion_store.map_h != fpip->h ||
        motion_store.map_stride != fpip->max_w) {
        motion_store_invalidate();
        motion_store.map_w = fpip->w;
        motion_store.map_h = fpip->h;
        motion_store.map_stride = fpip->max_w;
    }
    int n = fpip->frame;
    int16_t *current_map = map_of(fp, fpip, n, n - 1, n + 1);
    if (!fp->check[CHECK_NEXT_FRAME])
        return current_map;
    // The map of n + 1 is the motion between n and n + 1; its fallback, the image of n - 1,
    // gives the current frame's motion from the other side.
    return map_of(fp, fpip, n + 1, n + 1, n - 1);
}

void motion_store_invalidate(void) {
    motion_store.odd_tag = NO_FRAME;
    motion_store.even_tag = NO_FRAME;
}

void motion_store_release(void) { free_buffers(); }

void motion_store_set_allocator(MotionStoreAlloc alloc, MotionStoreFree release) {
    store_alloc = alloc ? alloc : aligned_alloc16;
    store_free = release ? release : aligned_free16;
}
