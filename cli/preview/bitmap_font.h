// A 5x7 bitmap font for labelling pictures, built in so that the tool needs no font files.
// It holds the digits, the capital letters (small letters are drawn as capitals), space and
// a few signs; any other character is drawn as a blank.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

constexpr int GLYPH_WIDTH = 5;
constexpr int GLYPH_HEIGHT = 7;
constexpr int GLYPH_ADVANCE = 6;  // one blank column between characters

// Draws `text` into an RGB picture (3 bytes a pixel, `stride` bytes a row) with its top left
// at (x, y), each font pixel a scale x scale square of `colour`. Nothing is drawn at or past
// column `clip_right`, so a label stays inside its own part of the picture; rows past
// `clip_bottom` are not touched either.
void draw_text(uint8_t *rgb, size_t stride, int x, int y, int scale, int clip_right,
               int clip_bottom, const std::string &text, const uint8_t colour[3]);

}  // namespace cli
