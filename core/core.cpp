/*
 * Sets up, starts, stops and frees a VantrelCore, and sizes its motion store. core_init makes an
 * instance usable with MMX kernels, core_start replaces them after the processor probe, and
 * core_create runs both in that order; core_stop and core_destroy release the store.
 */
#include "core.h"

#include <new>

#include "base/simd_level.h"

void core_init(VantrelCore *core) {
    // MMX from the start, so that nothing runs through an empty slot before the probe.
    core->tables.sse_usable = 0;
    kernel_tables_fill(&core->tables, SIMD_LEVEL_MMX);
    motion_store_init(&core->motion_store);
}

void core_start(VantrelCore *core) { kernel_tables_init(&core->tables); }

void core_stop(VantrelCore *core) { motion_store_release(&core->motion_store); }

void core_forget_maps(VantrelCore *core) { motion_store_invalidate(&core->motion_store); }

VantrelCore *core_create(void) {
    // The nothrow form yields null when memory runs out, so the failure is returned instead of
    // thrown.
    VantrelCore *core = new (std::nothrow) VantrelCore;
    if (!core)
        return nullptr;
    core_init(core);
    core_start(core);
    return core;
}

void core_destroy(VantrelCore *core) {
    if (!core)
        return;
    core_stop(core);
    delete core;
}

bool core_reserve(VantrelCore *core, int w, int h, int stride) {
    const int size = motion_store_size(w, h, stride);
    // A negative size means no picture or one too large, so the store is never reserved for it.
    return size >= 0 && motion_store_reserve(&core->motion_store, size);
}

size_t core_store_bytes(int w, int h, int stride) {
    const int size = motion_store_size(w, h, stride);
    return size < 0 ? 0 : 2 * (size_t)size;
}
