// Row bookkeeping shared by the scalar and SIMD low-pass kernels: the band limits, the copy
// of margin rows, the tap rows of a band row and the row loop that ties them together.
// Everything here has internal linkage, so that the copy compiled into an instruction-set
// file never stands in for the baseline copy at link time.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/pixel_yc.h"

struct LowpassBand {
    int begin;  // first filtered row
    int end;    // one past the last filtered row
};

// top and bottom may hold any int: both limits are clamped to 0..rows. rows - bottom is
// formed in 64 bits so that INT_MIN or INT_MAX margins cannot overflow.
static inline LowpassBand lowpass_band(int rows, int top, int bottom) {
    const long long end = (long long)rows - bottom;
    LowpassBand band;
    band.begin = top < 0 ? 0 : (top > rows ? rows : top);
    band.end = end < 0 ? 0 : (end > rows ? rows : (int)end);
    return band;
}

// Tap rows of band row i as flat int16 value pointers: up[j - 1] and down[j - 1] for
// distance j = 1..Half. Taps past the band repeat its first or last row, so margin rows
// are never read. Rows whose whole window lies inside the band (7 taps and up) take the
// fixed offsets i -+ j without the edge tests; the pointers are the same either way.
template <int Half>
static inline void lowpass_tap_rows(const PIXEL_YC *src, const LowpassBand &band, int row,
                                    int stride, const int16_t **up, const int16_t **down) {
    const int16_t *centre = (const int16_t *)(src + (size_t)row * (size_t)stride);
    if (Half >= 3 && row - Half >= band.begin && row + Half < band.end) {
        const size_t row_values = 3 * (size_t)stride;
        for (int j = 1; j <= Half; ++j) {
            up[j - 1] = centre - j * row_values;
            down[j - 1] = centre + j * row_values;
        }
        return;
    }
    for (int j = 1; j <= Half; ++j) {
        const int u = row - j < band.begin ? band.begin : row - j;
        const int d = row + j > band.end - 1 ? band.end - 1 : row + j;
        up[j - 1] = (const int16_t *)(src + (size_t)u * (size_t)stride);
        down[j - 1] = (const int16_t *)(src + (size_t)d * (size_t)stride);
    }
}

// Marks a row loop without the paired pass.
struct LowpassNoPairs {};

// The row loop of every kernel: margin rows copied whole (all stride pixels, one block),
// band rows handed to filter_row(out, centre, up, down, ahead, values) with values =
// 3 * width. `ahead` is the source row that the next band row reads first and this one does
// not (the centre row when there is none), for kernels that warm the cache with it; it
// always lies inside the band. Nothing is touched when rows <= 0.
// Kernels that filter two band rows in one pass also give filter_pair(out0, out1, window,
// ahead, values): rows i and i + 1 go to it together when both windows lie inside the band,
// with window[r] = row i - Half + r (r = 0 .. 2*Half + 1) and ahead[0..1] the two rows the
// next pair reads first (the row i when there is none). Each row gets the same values
// either way.
template <int Half, typename FilterRow, typename FilterPair = LowpassNoPairs>
static inline void lowpass_rows(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride,
                                int width, FilterRow filter_row, FilterPair filter_pair = FilterPair()) {
    if (rows <= 0)
        return;
    const LowpassBand band = lowpass_band(rows, top, bottom);
    const int values = width > 0 ? 3 * width : 0;
    const int16_t *up[Half];
    const int16_t *down[Half];
    auto row_at = [&](int i) { return (const int16_t *)(src + (size_t)i * (size_t)stride); };
    for (int i = 0; i < rows;) {
        const size_t offset = (size_t)i * (size_t)stride;
        if (i < band.begin || i >= band.end) {
            memcpy(dst + offset, src + offset, (size_t)stride * sizeof(PIXEL_YC));
            ++i;
            continue;
        }
        if constexpr (!std::is_same<FilterPair, LowpassNoPairs>::value) {
            if (i - Half >= band.begin && i + 1 + Half < band.end) {
                const int16_t *window[2 * Half + 2];
                const int16_t *ahead[2];
                for (int r = 0; r < 2 * Half + 2; ++r)
                    window[r] = row_at(i - Half + r);
                ahead[0] = row_at(i + Half + 2 < band.end ? i + Half + 2 : i);
                ahead[1] = row_at(i + Half + 3 < band.end ? i + Half + 3 : i);
                filter_pair((int16_t *)(dst + offset), (int16_t *)(dst + offset + (size_t)stride), window,
                            ahead, values);
                i += 2;
                continue;
            }
        }
        lowpass_tap_rows<Half>(src, band, i, stride, up, down);
        const int next = i + Half + 1 < band.end ? i + Half + 1 : i;
        filter_row((int16_t *)(dst + offset), row_at(i), up, down, row_at(next), values);
        ++i;
    }
}
