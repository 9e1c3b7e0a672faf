// A picture the core reads: h rows of w pixels, rows `stride` pixels apart.
#pragma once

#include "base/pixel_yc.h"

struct PictureView {
    const PIXEL_YC *pixels;
    int w, h;
    int stride;  // pixels, at least w
};
