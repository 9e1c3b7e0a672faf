// A whole picture in the filter's pixels, as the tool holds one: the preview's before and
// after, and the converter's whole-frame calls. Rows are `stride` pixels apart.
#pragma once

#include <cstddef>
#include <vector>

#include "base/pixel_yc.h"

namespace cli {

struct YcPicture {
    int w = 0;
    int h = 0;
    int stride = 0;                // pixels, at least w
    std::vector<PIXEL_YC> pixels;  // h * stride, zeroed when made

    YcPicture() = default;
    YcPicture(int width, int height, int row_stride)
        : w(width), h(height), stride(row_stride), pixels((size_t)height * (size_t)row_stride) {}
    PIXEL_YC &at(int x, int y) { return pixels[(size_t)y * (size_t)stride + (size_t)x]; }
    const PIXEL_YC &at(int x, int y) const { return pixels[(size_t)y * (size_t)stride + (size_t)x]; }
    PIXEL_YC *row(int y) { return pixels.data() + (size_t)y * (size_t)stride; }
    const PIXEL_YC *row(int y) const { return pixels.data() + (size_t)y * (size_t)stride; }
};

}  // namespace cli
