// The editor's pixel: three signed 16-bit components, 6 bytes, 2-byte aligned.
// Kernels see only this record, never the editor's other records.
#pragma once

#include <cstdint>

struct PIXEL_YC {
    int16_t y;
    int16_t cb;
    int16_t cr;
};

static_assert(sizeof(PIXEL_YC) == 6, "PIXEL_YC is three packed 16-bit values");
static_assert(alignof(PIXEL_YC) == 2, "PIXEL_YC is 2-byte aligned");
