// Independent references for the motion kernel tests: the differences (wrapping or
// saturating), the cross rank by sorting, and the weight curve in IEEE double precision.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/pixel_yc.h"

namespace motionref {

// |a - b| of 16-bit components in 32 bits, then narrowed to 16 bits (the scalar rule).
inline int16_t wrapped_difference(int16_t a, int16_t b) {
    int d = a - b;
    d = d < 0 ? -d : d;
    return (int16_t)(d >= 32768 ? d - 65536 : d);
}

// Saturating subtraction and saturating negation (the SIMD rule): 0..32767.
inline int16_t saturated_difference(int16_t a, int16_t b) {
    int d = std::clamp(a - b, -32768, 32767);
    return (int16_t)std::max(d, std::min(-d, 32767));
}

typedef int16_t (*ComponentDifference)(int16_t, int16_t);

// D per pixel, `width` values per row, rows packed.
inline std::vector<int> differences(const PIXEL_YC *other, const PIXEL_YC *current, int rows, int stride,
                                    int width, ComponentDifference diff) {
    std::vector<int> d((size_t)rows * width);
    for (int i = 0; i < rows; ++i)
        for (int x = 0; x < width; ++x) {
            const PIXEL_YC &c = current[(size_t)i * stride + x], &o = other[(size_t)i * stride + x];
            d[(size_t)i * width + x] =
                std::max({(int)diff(c.y, o.y), (int)diff(c.cb, o.cb), (int)diff(c.cr, o.cr)});
        }
    return d;
}

// m per pixel: the two largest of the cross (zeros outside the picture), summed, plus one,
// halved toward zero.
inline std::vector<int> cross_means(const std::vector<int> &d, int rows, int width) {
    auto at = [&](int x, int i) { return x < 0 || x >= width || i < 0 || i >= rows ? 0 : d[(size_t)i * width + x]; };
    std::vector<int> m(d.size());
    for (int i = 0; i < rows; ++i)
        for (int x = 0; x < width; ++x) {
            int cross[5] = {at(x, i), at(x + 1, i), at(x - 1, i), at(x, i + 1), at(x, i - 1)};
            std::sort(cross, cross + 5, std::greater<int>());
            m[(size_t)i * width + x] = (cross[0] + cross[1] + 1) / 2;
        }
    return m;
}

inline float factor(int threshold) { return (float)(4096.0 / (double)(64 * threshold * threshold)); }

// The weight curve evaluated in IEEE double on the test machine.
inline int curve(int m, int threshold) {
    const double v = (double)m * m * (double)factor(threshold) + 0.5;
    return v > 4096 ? 4096 : (int)v;
}

// The values of m that cover a threshold's whole curve: 0 .. 8*threshold + 1, where the
// weight reaches 4096, and a few far beyond.
inline std::vector<int> curve_points(int threshold) {
    std::vector<int> ms;
    for (int m = 0; m <= 8 * threshold + 1; ++m)
        ms.push_back(m);
    for (int m : {4096, 20000, 32767})
        ms.push_back(m);
    return ms;
}

}  // namespace motionref
