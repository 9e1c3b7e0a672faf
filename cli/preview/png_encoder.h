// 8-bit RGB to PNG through the header-only encoder of stb (stb_image_write.h), the same
// code on Linux and in the MinGW builds, where no libpng is at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace cli {

// Encodes `height` rows of `width` RGB pixels, rows `stride` bytes apart, and hands the whole
// file to `sink` (in one or more pieces, in order). False with `error` when the picture cannot
// be encoded: out of memory, or too large for the encoder.
bool encode_rgb_png(const uint8_t *rgb, int width, int height, size_t stride, std::string &error,
                    const std::function<void(const uint8_t *, size_t)> &sink);

}  // namespace cli
