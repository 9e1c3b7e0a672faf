#include "motion_store.h"

#include <cstring>

#include "aligned_memory.h"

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
// against `other_frame`, or, when the source has no such frame, against `fallback_frame`:
// both neighbours are adjacent to the current frame and the map is symmetric, so either
// describes its motion. With neither frame the map says "no motion". The tag is set before
// the source is asked, and taken back unless the map will be the one against `other_frame`.
int16_t *plan_map(MotionStore *store, const NeighbourSource &source, int frame, int other_frame,
                  int fallback_frame, MapPlan *plan) {
    if (int16_t *held = held_map(store, frame))
        return held;
    int16_t *buffer = buffer_of(store, frame);
    int *tag = tag_of(store, frame);
    *tag = frame;
    int compared = other_frame;
    NeighbourFrame other = source.frame(source.owner, other_frame);
    if (!other.present) {
        *tag = NO_FRAME;
        compared = fallback_frame;
        other = source.frame(source.owner, fallback_frame);
    }
    plan->jobs[plan->count++] =
        other.present ? MapJob{buffer, compared, other.pixels} : MapJob{buffer, NO_FRAME, nullptr};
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

bool motion_store_reserve(MotionStore *store, int size) {
    if (size == store->buffer_size && store->even_buffer && store->odd_buffer)
        return true;
    free_buffers(store);
    store->even_tag = NO_FRAME;
    store->odd_tag = NO_FRAME;
    if (size <= 0)
        return false;
    store->even_buffer = (int16_t *)store->alloc((size_t)size);
    if (!store->even_buffer)
        return false;
    store->odd_buffer = (int16_t *)store->alloc((size_t)size);
    if (!store->odd_buffer) {
        store->release(store->even_buffer);
        store->even_buffer = nullptr;
        return false;
    }
    store->buffer_size = size;
    return true;
}

void motion_store_plan(MotionStore *store, const KernelTables *tables,
                       const FilterSettings &settings, const PictureView &current, int n,
                       const NeighbourSource &source, MapPlan *plan) {
    if (store->map_w != current.w || store->map_h != current.h || store->map_stride != current.stride) {
        motion_store_invalidate(store);
        store->map_w = current.w;
        store->map_h = current.h;
        store->map_stride = current.stride;
    }
    plan->count = 0;
    plan->kernel = tables->motion_kernels[motion_index(tables->sse_usable, settings.simd)];
    // The kernels take thresholds up to the editor's slider maximum.
    plan->threshold = settings.motion > 256 ? 256 : settings.motion;
    plan->fetched = plan_map(store, source, n, n - 1, n + 1, plan);
    if (!settings.next_frame)
        return;
    // The map of n + 1 is the motion between n and n + 1; its fallback, frame n - 1, gives
    // the current frame's motion from the other side.
    plan->fetched = plan_map(store, source, n + 1, n + 1, n - 1, plan);
}

int16_t *motion_store_fetch(MotionStore *store, const KernelTables *tables,
                            const FilterSettings &settings, const PictureView &current, int n,
                            const NeighbourSource &source) {
    MapPlan plan;
    motion_store_plan(store, tables, settings, current, n, source, &plan);
    for (int i = 0; i < plan.count; ++i) {
        const MapJob &job = plan.jobs[i];
        if (job.other)
            plan.kernel(job.other, current.pixels, job.buffer, current.h, current.stride,
                        current.w, plan.threshold);
        else
            memset(job.buffer, 0, (size_t)current.h * (size_t)current.stride * sizeof(int16_t));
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
