// Row bookkeeping shared by the scalar and SIMD low-pass kernels: the band limits, the copy
// of margin rows and the tap rows of a band row.
#pragma once

#include <cstring>

#include "../pipeline/pixel_yc.h"

struct LowpassBand {
    int begin;  // first filtered row
    int end;    // one past the last filtered row
};

inline int lowpass_clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

inline LowpassBand lowpass_band(int rows, int top, int bottom) {
    // Computed in 64 bits so that rows - bottom cannot overflow for extreme margins.
    long long end = (long long)rows - bottom;
    LowpassBand band;
    band.begin = lowpass_clamp(top, 0, rows);
    band.end = end < 0 ? 0 : (end > rows ? rows : (int)end);
    return band;
}

inline bool lowpass_is_margin(const LowpassBand &band, int row) {
    return row < band.begin || row >= band.end;
}

inline void lowpass_copy_row(PIXEL_YC *dst, const PIXEL_YC *src, int row, int stride) {
    size_t offset = (size_t)row * (size_t)stride;
    memcpy(dst + offset, src + offset, (size_t)stride * sizeof(PIXEL_YC));
}

// The tap rows of band row i as flat int16 value pointers: up[j - 1] and down[j - 1] for
// distance j = 1..half. Taps past the band repeat its first or last row.
inline void lowpass_tap_rows(const PIXEL_YC *src, const LowpassBand &band, int row, int stride,
                             int half, const int16_t **up, const int16_t **down) {
    for (int j = 1; j <= half; ++j) {
        int u = row - j < band.begin ? band.begin : row - j;
        int d = row + j > band.end - 1 ? band.end - 1 : row + j;
        up[j - 1] = (const int16_t *)(src + (size_t)u * (size_t)stride);
        down[j - 1] = (const int16_t *)(src + (size_t)d * (size_t)stride);
    }
}
