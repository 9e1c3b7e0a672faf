// The per-frame pipeline: low-pass into ycp_temp, motion maps, blend, optional motion
// display, then the exchange of ycp_edit and ycp_temp.
#pragma once

#include <cstdint>

#include "../host/aviutl_filter.h"

BOOL VANTREL_CDECL filter_proc(FILTER *fp, FILTER_PROC_INFO *fpip);

// The blend kernel and maps for a frame whose maps are ready; `fetched` is what
// motion_store_fetch returned. map_b is null with one map.
struct BlendChoice {
    int index;
    const int16_t *map_a;
    const int16_t *map_b;
};
BlendChoice choose_blend(FILTER *fp, const int16_t *fetched);
