// The colour loops, written for the compiler's vectoriser: included by each file that builds a
// variant (colour.cpp, colour_avx2.cpp) with that file's own instruction-set flags. Internal
// linkage, so that no copy built with wider flags stands in for the portable one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host2/colour.h"

namespace {

inline int clamp_byte(int v) { return std::min(std::max(v, 0), 255); }

void rgba_to_yc_body(const PIXEL_RGBA *__restrict src, PIXEL_YC *__restrict dst, int n) {
    for (int i = 0; i < n; ++i) {
        const int r = src[i].r, g = src[i].g, b = src[i].b;
        dst[i].y = (int16_t)((314754 * r + 617928 * g + 120006 * b + 32768) >> 16);
        dst[i].cb = (int16_t)((-177626 * r - 348718 * g + 526344 * b + 32768) >> 16);
        dst[i].cr = (int16_t)((526344 * r - 440747 * g - 85597 * b + 32768) >> 16);
    }
}

// Pixels as 32-bit words (r in the low byte on this little-endian processor), selected whole:
// the form the vectoriser takes.
void yc_to_rgba_body(const PIXEL_YC *__restrict filtered, const PIXEL_YC *__restrict input,
                     PIXEL_RGBA *__restrict rgba, int n) {
    for (int i = 0; i < n; ++i) {
        const int y = filtered[i].y, cb = filtered[i].cb, cr = filtered[i].cr;
        const int differs = (y ^ input[i].y) | (cb ^ input[i].cb) | (cr ^ input[i].cr);
        const int luma = 4080 * y + 32768;
        const uint32_t r = (uint32_t)clamp_byte((luma + 5720 * cr) >> 16);
        const uint32_t g = (uint32_t)clamp_byte((luma - 1404 * cb - 2914 * cr) >> 16);
        const uint32_t b = (uint32_t)clamp_byte((luma + 7230 * cb) >> 16);
        uint32_t old;
        std::memcpy(&old, &rgba[i], 4);
        const uint32_t converted = r | g << 8 | b << 16 | (old & 0xFF000000u);
        const uint32_t out = differs ? converted : old;
        std::memcpy(&rgba[i], &out, 4);
    }
}

}  // namespace
