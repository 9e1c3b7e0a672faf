// Pieces shared by the low-pass kernel tests: guarded images with canaries, random fills,
// references written straight from the filter rule (one for the scalar kernels, one for the
// saturating group arithmetic of the SIMD kernels), and the register widths behind the SIMD
// kernels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "base/simd_level.h"
#include "tests/support/guarded.h"
#include "tests/support/kernel_check.h"

namespace lowpass_testing {

using testsupport::GuardAt;
using testsupport::GuardedBuffer;
using testsupport::Rng;

using testsupport::CANARY;
using testsupport::level_available;
using testsupport::LevelKernels;
using testsupport::LowpassVariant;
using testsupport::Range;
using testsupport::range_name;

// Q15 weights a0..am for 3, 5, ..., 15 taps, kept apart from the kernels' own table.
constexpr int COEFFICIENTS[7][8] = {
    {16384, 8192},
    {21596, 8192, -2606},
    {24386, 6876, -4000, 1315},
    {26390, 5907, -4237, 2285, -766},
    {27256, 4980, -3993, 2693, -1442, 518},
    {28266, 4389, -3737, 2822, -1841, 981, -363},
    {28650, 3862, -3417, 2766, -2021, 1299, -695, 265},
};

// The register widths a SIMD kernel can run on, narrowest first.
inline const std::vector<int> LEVELS = testsupport::all_levels();
inline const char *level_name(int level) { return simd_level_name(level); }

// An image of `rows` rows `stride` pixels apart, placed against a guard page. Spare rows
// of canary lie on the side away from the guard, so a stray write on either side is caught.
struct GuardedImage {
    int rows, stride, spare;
    GuardAt where;
    std::unique_ptr<GuardedBuffer> buffer;
    PIXEL_YC *pixels;

    GuardedImage(int rows_, int stride_, GuardAt where_, int spare_rows = 0)
        : rows(rows_), stride(stride_), spare(spare_rows), where(where_) {
        const size_t count = (size_t)(std::max(rows, 0) + spare) * (size_t)stride;
        buffer.reset(new GuardedBuffer(count * sizeof(PIXEL_YC), where));
        int16_t *all = buffer->as<int16_t>();
        std::fill(all, all + 3 * count, CANARY);
        pixels = buffer->as<PIXEL_YC>() + (where == GuardAt::END ? (size_t)spare * stride : 0);
    }
    int16_t *values(int row) { return (int16_t *)(pixels + (size_t)row * stride); }
    const int16_t *values(int row) const { return (const int16_t *)(pixels + (size_t)row * stride); }
    size_t bytes() const { return buffer->size(); }
    uint64_t hash() const { return testsupport::hash_bytes(buffer->data(), buffer->size()); }
    // Every value canary again, spare rows and padding included.
    void clear() {
        int16_t *all = buffer->as<int16_t>();
        std::fill(all, all + buffer->size() / 2, CANARY);
    }
    // An image of the same shape and placement, all canary.
    std::unique_ptr<GuardedImage> blank_like() const {
        return std::unique_ptr<GuardedImage>(new GuardedImage(rows, stride, where, spare));
    }
};

// Fills every value of every row, padding included: nominal y 0..4096 and cb/cr
// -2048..2048; full 16-bit; only values at the edges of the arithmetic; or one such
// value everywhere.
inline void fill_random(GuardedImage &image, Range range, Rng &rng) {
    static const int16_t extremes[] = {-32768, -32767, -16384, -16383, -8192, -8191, -1, 0,
                                       1,      8191,   8192,   16383,  16384,  32766, 32767};
    const int16_t flat = extremes[rng.next() % (sizeof(extremes) / sizeof(extremes[0]))];
    if (range == Range::FLAT) {
        for (int i = 0; i < image.rows; ++i)
            std::fill(image.values(i), image.values(i) + 3 * image.stride, flat);
        return;
    }
    for (int i = 0; i < image.rows; ++i) {
        int16_t *v = image.values(i);
        for (int p = 0; p < 3 * image.stride; ++p) {
            if (range == Range::NOMINAL)
                v[p] = (int16_t)(p % 3 == 0 ? rng.range(0, 4096) : rng.range(-2048, 2048));
            else if (range == Range::FULL)
                v[p] = (int16_t)rng.range(-32768, 32767);
            else
                v[p] = extremes[rng.next() % (sizeof(extremes) / sizeof(extremes[0]))];
        }
    }
}

inline int16_t saturate16(long long v) { return (int16_t)std::min(32767LL, std::max(-32768LL, v)); }

// The expected output of a kernel, written into `dst` as the rule says: rows outside
// clamp(top)..clamp(rows - bottom) copied whole; band rows get their first 3*width values,
// with taps clamped into the band; nothing else of dst changes. `simd_groups` selects the
// saturating group arithmetic for the values before the last 3*width mod 4.
inline void reference_lowpass(GuardedImage &dst, const GuardedImage &src, int rows, int top,
                              int bottom, int width, int taps, bool simd_groups) {
    if (rows <= 0)
        return;
    const long long begin = std::min<long long>(std::max(top, 0), rows);
    const long long end = std::min<long long>(std::max<long long>((long long)rows - bottom, 0), rows);
    const int m = (taps - 1) / 2;
    const int *a = COEFFICIENTS[m - 1];
    const int values = 3 * std::max(width, 0);
    const int grouped = simd_groups ? values / 4 * 4 : 0;
    for (int i = 0; i < rows; ++i) {
        if (i < begin || i >= end) {
            std::copy(src.values(i), src.values(i) + 3 * src.stride, dst.values(i));
            continue;
        }
        for (int p = 0; p < values; ++p) {
            const long long x = src.values(i)[p];
            long long pair[8] = {};
            for (int j = 1; j <= m; ++j) {
                const long long up = src.values((int)std::max<long long>(i - j, begin))[p];
                const long long down = src.values((int)std::min<long long>(i + j, end - 1))[p];
                pair[j] = p < grouped ? saturate16(up + down) : up + down;
            }
            long long out;
            if (taps == 3 && p < grouped) {
                // 16-bit steps: saturating sums, a doubling that wraps.
                const long long sum = saturate16(saturate16(pair[1]) + 2);
                const long long doubled = (int16_t)(uint16_t)(x * 2);
                out = saturate16(doubled + sum) >> 2;
            } else if (taps == 3) {
                out = (int16_t)(uint16_t)((pair[1] + 2 * x + 2) >> 2);
            } else {
                long long s = a[0] * x + 16384;
                for (int j = 1; j <= m; ++j)
                    s += a[j] * pair[j];
                // floor division by 32768, the arithmetic shift of the kernels
                const long long shifted = s >= 0 ? s / 32768 : -((-s + 32767) / 32768);
                out = p < grouped ? saturate16(shifted) : (int16_t)(uint16_t)shifted;
            }
            dst.values(i)[p] = (int16_t)out;
        }
    }
}

// Compares two whole buffers (spare rows and padding included) and names the first mismatch.
inline testing::AssertionResult same_image(const GuardedImage &expected, const GuardedImage &got) {
    if (expected.bytes() != got.bytes() || expected.pixels - expected.buffer->as<PIXEL_YC>() !=
                                                got.pixels - got.buffer->as<PIXEL_YC>())
        return testing::AssertionFailure() << "images of different shapes compared";
    const int16_t *e = expected.buffer->as<int16_t>();
    const int16_t *g = got.buffer->as<int16_t>();
    const size_t count = expected.bytes() / 2;
    const size_t first_row = expected.pixels - expected.buffer->as<PIXEL_YC>();
    for (size_t k = 0; k < count; ++k) {
        if (e[k] != g[k]) {
            const long long pixel = (long long)(k / 3) - (long long)first_row;
            const long long y = pixel >= 0 ? pixel / expected.stride : -1 - (-pixel - 1) / expected.stride;
            const long long x = pixel - y * expected.stride;
            static const char *component[] = {"y", "cb", "cr"};
            return testing::AssertionFailure()
                   << "first mismatch at x=" << x << " (" << component[k % 3] << ") y=" << y
                   << ": expected " << e[k] << ", got " << g[k];
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace lowpass_testing
