// 8-bit RGB to PNG, the file stb_image_write's encoder makes of the same pixels (its tests
// compare the two), the same code on Linux and in the MinGW builds, where no libpng is at
// hand; faster than that encoder, and stoppable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace cli {

// Encodes `height` rows of `width` RGB pixels, rows `stride` bytes apart, and hands the whole
// file to `sink` (in one or more pieces, in order). False with `error` when the picture cannot
// be encoded: out of memory, or too large for the encoder; with "interrupted" and nothing
// handed to `sink` when `stopped`, asked every few rows and every 256 KiB compressed, says so.
bool encode_rgb_png(const uint8_t *rgb, int width, int height, size_t stride, std::string &error,
                    const std::function<void(const uint8_t *, size_t)> &sink,
                    const std::function<bool()> &stopped = {});

// The memory encode_rgb_png takes for a picture of that size, at most.
size_t png_encoder_bytes(int width, int height);

}  // namespace cli
