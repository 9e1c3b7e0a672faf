// Synthetic clips for tests that drive the plug-in through the host simulator.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/host_simulator.h"

namespace testsupport {

// A textured still background of nominal values.
hostsim::Image still_picture(int w, int h, int stride, uint32_t seed);

// `frames` copies of one still picture.
std::vector<hostsim::Image> still_clip(int frames, int w, int h, int stride, uint32_t seed);

// A clip in which a square of `size` pixels, textured differently from the background,
// moves `step` pixels right per frame over a still background.
std::vector<hostsim::Image> moving_square_clip(int frames, int w, int h, int stride, int size,
                                               int step, uint32_t seed);

// The pixels of `image` lying in the square of `size` at column `x0`, row `y0`.
bool inside_square(int x, int y, int x0, int y0, int size);

}  // namespace testsupport
