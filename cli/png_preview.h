// The before/after picture: one frame's input and output side by side, as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "../simulator/host_simulator.h"

namespace cli {

// Writes `before` on the left and `after` on the right (same size). YC48 goes to RGB by
// the BT.709 matrix for pictures taller than 576 rows and BT.601 otherwise, the usual
// reading of untagged video. False with `error` on failure.
bool write_before_after_png(const std::string &path, const hostsim::Image &before,
                            const hostsim::Image &after, std::string &error);

}  // namespace cli
