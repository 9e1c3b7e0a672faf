// Which blend kernel and which maps a frame uses, for every way of running a frame.
#pragma once

#include <cstdint>

#include "filter_settings.h"
#include "kernel_tables.h"
#include "motion_store.h"

// The blend kernel and maps for a frame whose maps are ready; `fetched` is what
// motion_store_fetch returned. map_b is null with one map.
struct BlendChoice {
    int index;
    const int16_t *map_a;
    const int16_t *map_b;
};
BlendChoice choose_blend(const MotionStore *store, const KernelTables *tables,
                         const FilterSettings &settings, const int16_t *fetched);
