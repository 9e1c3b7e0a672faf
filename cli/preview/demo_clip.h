// The built-in demonstration clip: a textured ball moving over a detailed still background,
// each frame woven from two moments (top field first), as interlaced cameras record.
#pragma once

#include <string>

#include "cli/io/byte_stream.h"

namespace cli {

constexpr int DEMO_WIDTH = 640;
constexpr int DEMO_HEIGHT = 360;
constexpr int DEMO_FRAMES = 24;

// Writes the clip as YUV4MPEG2, 4:2:2 8-bit, It. False with `error` on a write failure.
bool write_demo_clip(OutputStream &output, std::string &error);

}  // namespace cli
