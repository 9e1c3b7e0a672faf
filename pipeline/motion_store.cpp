#include "motion_store.h"

#include <cstring>

#include "aligned_memory.h"
#include "base/settings.h"

namespace {

void *aligned_alloc16(size_t bytes) { return aligned_block(bytes, 16); }

void free_buffers(MotionStore *store) {
    if (store->even_buffer) {
        store->release(store->even_buffer);
        store->even_buffer = nullptr;
    }
    if (store->odd_buffer) {
        store->release(store->odd_buffer);
        store->odd_buffer = nullptr;
    }
}

int16_t *buffer_of(MotionStore *store, int frame) {
    return (frame & 1) ? store->odd_buffer : store->even_buffer;
}

int *tag_of(MotionStore *store, int frame) { return (frame & 1) ? &store->odd_tag : &store->even_tag; }

int16_t *held_map(MotionStore *store, int frame) {
    if (store->even_tag == frame)
        return store->even_buffer;
    if (store->odd_tag == frame)
        return store->odd_buffer;
    return nullptr;
}

// The map of `frame`, taken from the store, or planned into the buffer of the frame's parity
// against `other_frame`, or, when the host has no image for that frame, against
// `fallback_frame`: both neighbours are adjacent to the current frame and the map is
// symmetric, so either describes its motion. With neither image the map says "no motion".
// The tag is set before the host is asked, and taken back unless the map will be the one
// against `other_frame`.
int16_t *plan_map(MotionStore *store, FILTER *fp, FILTER_PROC_INFO *fpip, int frame,
                  int other_frame, int fallback_frame, MapPlan *plan) {
    if (int16_t *held = held_map(store, frame))
        return held;
    int16_t *buffer = buffer_of(store, frame);
    int *tag = tag_of(store, frame);
    *tag = frame;
    GetCacheExFunc get_frame = fp->exfunc->get_ycp_filtering_cache_ex;
    const PIXEL_YC *other = get_frame(fp, fpip->editp, other_frame, nullptr, nullptr);
    if (!other) {
        *tag = NO_FRAME;
        other = get_frame(fp, fpip->editp, fallback_frame, nullptr, nullptr);
    }
    plan->jobs[plan->count++] = MapJob{buffer, other};
    return buffer;
}

}  // namespace

void motion_store_init(MotionStore *store) {
    *store = MotionStore{nullptr, nullptr, NO_FRAME, NO_FRAME, 0, 0, 0, 0, aligned_alloc16, aligned_block_free};
}

int motion_store_size(int w, int h, int max_w) {
    if (w < 1 || h < 1 || max_w < w)
        return -1;
    int64_t size = ((int64_t)h + 1) * (int64_t)max_w * 4;
    if (size > INT32_MAX)
        return -1;
    return (int)size;
}

BOOL motion_store_reserve(MotionStore *store, int size) {
    if (size == store->buffer_size && store->even_buffer && store->odd_buffer)
        return TRUE;
    free_buffers(store);
    store->even_tag = NO_FRAME;
    store->odd_tag = NO_FRAME;
    if (size <= 0)
        return FALSE;
    store->even_buffer = (int16_t *)store->alloc((size_t)size);
    if (!store->even_buffer)
        return FALSE;
    store->odd_buffer = (int16_t *)store->alloc((size_t)size);
    if (!store->odd_buffer) {
        store->release(store->even_buffer);
        store->even_buffer = nullptr;
        return FALSE;
    }
    store->buffer_size = size;
    return TRUE;
}

void motion_store_plan(MotionStore *store, const KernelTables *tables, FILTER *fp,
                       FILTER_PROC_INFO *fpip, MapPlan *plan) {
    if (store->map_w != fpip->w || store->map_h != fpip->h || store->map_stride != fpip->max_w) {
        motion_store_invalidate(store);
        store->map_w = fpip->w;
        store->map_h = fpip->h;
        store->map_stride = fpip->max_w;
    }
    plan->count = 0;
    plan->kernel = tables->motion_kernels[motion_index(tables->sse_usable, fp->check[CHECK_SIMD])];
    // The kernels take thresholds up to the slider's maximum.
    plan->threshold = fp->track[TRACK_MOTION] > 256 ? 256 : fp->track[TRACK_MOTION];
    int n = fpip->frame;
    plan->fetched = plan_map(store, fp, fpip, n, n - 1, n + 1, plan);
    if (!fp->check[CHECK_NEXT_FRAME])
        return;
    // The map of n + 1 is the motion between n and n + 1; its fallback, the image of n - 1,
    // gives the current frame's motion from the other side.
    plan->fetched = plan_map(store, fp, fpip, n + 1, n + 1, n - 1, plan);
}

int16_t *motion_store_fetch(MotionStore *store, const KernelTables *tables, FILTER *fp,
                            FILTER_PROC_INFO *fpip) {
    MapPlan plan;
    motion_store_plan(store, tables, fp, fpip, &plan);
    for (int i = 0; i < plan.count; ++i) {
        const MapJob &job = plan.jobs[i];
        if (job.other)
            plan.kernel(job.other, fpip->ycp_edit, job.buffer, fpip->h, fpip->max_w, fpip->w,
                        plan.threshold);
        else
            memset(job.buffer, 0, (size_t)fpip->h * (size_t)fpip->max_w * sizeof(int16_t));
    }
    return plan.fetched;
}

void motion_store_invalidate(MotionStore *store) {
    store->odd_tag = NO_FRAME;
    store->even_tag = NO_FRAME;
}

void motion_store_release(MotionStore *store) { free_buffers(store); }

void motion_store_set_allocator(MotionStore *store, MotionStoreAlloc alloc, MotionStoreFree release) {
    store->alloc = alloc ? alloc : aligned_alloc16;
    store->release = release ? release : aligned_block_free;
}
