// The before/after picture: one frame's input and output side by side, as an 8-bit RGB PNG,
// under a band that labels the two halves (input left, output right, the frame number and
// the settings), drawn with the built-in bitmap font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command/options.h"
#include "cli/convert/yc_picture.h"

namespace cli {

struct PreviewLabels {
    std::string input;   // above the left half
    std::string output;  // above the right half
};

// "INPUT  FRAME 12" and "OUTPUT  TAPS 3  MOTION 24 ...": the taps and the motion threshold
// always, the other settings when they are not at their defaults, so that pictures made with
// different settings can be told apart.
PreviewLabels preview_labels(long long frame, const Settings &settings);

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top down
};

// Rows of the label band above pictures `picture_width` pixels wide (each half).
int label_band_height(int picture_width);

// The band, then `before` on the left and `after` on the right (same size). YC48 goes to RGB
// by the BT.709 matrix for pictures taller than 576 rows and BT.601 otherwise, the usual
// reading of untagged video.
RgbPicture render_before_after(const YcPicture &before, const YcPicture &after,
                               const PreviewLabels &labels);

// A part of a picture: columns x..x+w-1, rows y..y+h-1.
struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};

// How many times the inset enlarges its part of the picture.
constexpr int INSET_ZOOM = 3;

// The w x h window of the picture where `after` differs most from `before` in luma: where the
// filter acted, which is where the picture moves. The centre when nothing changed.
Region most_changed_region(const YcPicture &before, const YcPicture &after, int w, int h);

// render_before_after, and below it (for pictures of at least 96 x 48) the most changed third
// of the picture in each dimension, input and output, enlarged INSET_ZOOM times pixel for
// pixel so that combing and its removal show at a glance, under labels of their own; the
// enlarged part is outlined in both halves above.
RgbPicture render_with_inset(const YcPicture &before, const YcPicture &after,
                             const PreviewLabels &labels);

// The memory write_before_after_png takes for pictures `width` x `height`, at most.
size_t preview_bytes(int width, int height);

// Renders (with the inset) and writes the picture to `path`. False with `error` on failure,
// and without a file when a stop signal came meanwhile (looked for every row).
bool write_before_after_png(const std::string &path, const YcPicture &before,
                            const YcPicture &after, const PreviewLabels &labels,
                            std::string &error);

}  // namespace cli
