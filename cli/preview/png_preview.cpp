#include "cli/preview/png_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/preview/bitmap_font.h"
#include "cli/preview/png_encoder.h"
#include "cli/io/file_streams.h"
#include "cli/command/message_text.h"
#include "cli/io/interrupt.h"

namespace cli {

namespace {

struct Matrix {
    double r_cr, g_cb, g_cr, b_cb;
};
constexpr Matrix BT601 = {1.402, 0.344136, 0.714136, 1.772};
constexpr Matrix BT709 = {1.5748, 0.187324, 0.468124, 1.8556};

uint8_t to_byte(double v) {
    v = v * 255.0 + 0.5;
    return (uint8_t)(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
}

void put_rgb(const PIXEL_YC &p, const Matrix &m, uint8_t *rgb) {
    // YC48: y 0..4096 is black..white, cb and cr -2048..2048 span -0.5..0.5.
    double y = p.y / 4096.0, cb = p.cb / 4096.0, cr = p.cr / 4096.0;
    rgb[0] = to_byte(y + m.r_cr * cr);
    rgb[1] = to_byte(y - m.g_cb * cb - m.g_cr * cr);
    rgb[2] = to_byte(y + m.b_cb * cb);
}

// The label band: dark enough for white text, light enough to tell apart from black video.
constexpr uint8_t BAND_GREY = 48;

// Labels grow with the picture, so that they stay legible on a 1080 frame shown scaled down.
int label_scale(int picture_width) {
    int scale = picture_width / 240;
    return scale < 1 ? 1 : scale > 4 ? 4 : scale;
}

bool encode(OutputStream *output, const uint8_t *rgb, int width, int height, std::string *message) {
    bool written = true;
    const bool encoded = encode_rgb_png(
        rgb, width, height, (size_t)width * 3, *message,
        [&](const uint8_t *data, size_t bytes) { written = written && output->write_all(data, bytes); },
        [] { return interrupt_signal() != 0; });
    return encoded && written;
}

}  // namespace

int label_band_height(int picture_width) { return (GLYPH_HEIGHT + 4) * label_scale(picture_width); }

PreviewLabels preview_labels(long long frame, const Settings &s) {
    PreviewLabels labels;
    labels.input = "INPUT  FRAME " + std::to_string(frame);
    labels.output = "OUTPUT  TAPS " + std::to_string(s.taps) + "  MOTION " + std::to_string(s.motion);
    if (s.top)
        labels.output += "  TOP " + std::to_string(s.top);
    if (s.bottom)
        labels.output += "  BOTTOM " + std::to_string(s.bottom);
    if (s.next_frame)
        labels.output += s.use_max ? "  NEXT FRAME MAX" : "  NEXT FRAME";
    if (s.show_motion)
        labels.output += "  SHOW MOTION";
    if (!s.simd)
        labels.output += "  NO SIMD";
    return labels;
}

RgbPicture render_before_after(const YcPicture &before, const YcPicture &after,
                               const PreviewLabels &labels) {
    const int w = before.w, h = before.h, band = label_band_height(w), scale = label_scale(w);
    const Matrix &m = h > 576 ? BT709 : BT601;
    RgbPicture picture;
    picture.width = 2 * w;
    picture.height = band + h;
    const size_t stride = (size_t)picture.width * 3;
    picture.rgb.assign(stride * (size_t)picture.height, BAND_GREY);
    const uint8_t white[3] = {255, 255, 255};
    const int margin = 2 * scale;
    // A label too long for its half at the band's size is drawn smaller, down to the font's
    // own size, rather than cut off at the edge.
    auto fitting = [&](const std::string &text) {
        int s = scale;
        while (s > 1 && 2 * margin + (int)text.size() * GLYPH_ADVANCE * s - s > w)
            --s;
        return s;
    };
    draw_text(picture.rgb.data(), stride, margin, margin, fitting(labels.input), w, band,
              labels.input, white);
    draw_text(picture.rgb.data(), stride, w + margin, margin, fitting(labels.output), 2 * w, band,
              labels.output, white);
    for (int y = 0; y < h; ++y) {
        if (interrupt_signal())
            break;  // a stop request does not wait for the picture
        uint8_t *row = picture.rgb.data() + (size_t)(band + y) * stride;
        for (int x = 0; x < w; ++x) {
            put_rgb(before.at(x, y), m, row + (size_t)x * 3);
            put_rgb(after.at(x, y), m, row + (size_t)(w + x) * 3);
        }
    }
    return picture;
}

Region most_changed_region(const YcPicture &before, const YcPicture &after, int w, int h) {
    const int pw = before.w, ph = before.h;
    Region best{(pw - w) / 2, (ph - h) / 2, w, h};
    // Sums of the luma change over every rectangle from the origin.
    std::vector<long long> sum((size_t)(pw + 1) * (ph + 1), 0);
    auto at = [&](int x, int y) -> long long & { return sum[(size_t)y * (pw + 1) + x]; };
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
            at(x + 1, y + 1) = std::abs(after.at(x, y).y - before.at(x, y).y) + at(x, y + 1) +
                               at(x + 1, y) - at(x, y);
    long long most = 0;
    const int step = std::max(1, std::min(w, h) / 8);
    for (int y = 0; y + h <= ph; y += step)
        for (int x = 0; x + w <= pw; x += step) {
            const long long change = at(x + w, y + h) - at(x, y + h) - at(x + w, y) + at(x, y);
            if (change > most) {
                most = change;
                best = {x, y, w, h};
            }
        }
    return best;
}

RgbPicture render_with_inset(const YcPicture &before, const YcPicture &after,
                             const PreviewLabels &labels) {
    RgbPicture picture = render_before_after(before, after, labels);
    const int w = before.w, h = before.h;
    if (w < 96 || h < 48 || interrupt_signal())
        return picture;
    const Region r = most_changed_region(before, after, w / INSET_ZOOM, h / INSET_ZOOM);
    const int band = label_band_height(w), scale = label_scale(w), margin = 2 * scale;
    const int top = band + h, inset_h = r.h * INSET_ZOOM;
    const size_t stride = (size_t)picture.width * 3;
    picture.height = top + band + inset_h;
    picture.rgb.resize(stride * (size_t)picture.height, BAND_GREY);
    const Matrix &m = h > 576 ? BT709 : BT601;

    // The outline sits just outside the enlarged part, so the pixels it frames stay visible.
    const uint8_t yellow[3] = {255, 220, 0};
    auto dot = [&](int x, int y, int half) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            std::memcpy(picture.rgb.data() + (size_t)(band + y) * stride + (size_t)(half * w + x) * 3,
                        yellow, 3);
    };
    for (int half = 0; half < 2; ++half) {
        for (int x = r.x - 1; x <= r.x + r.w; ++x) {
            dot(x, r.y - 1, half);
            dot(x, r.y + r.h, half);
        }
        for (int y = r.y; y < r.y + r.h; ++y) {
            dot(r.x - 1, y, half);
            dot(r.x + r.w, y, half);
        }
    }

    const uint8_t white[3] = {255, 255, 255};
    const std::string zoom = "  ZOOMED " + std::to_string(INSET_ZOOM) + "X";
    draw_text(picture.rgb.data(), stride, margin, top + margin, scale, w, top + band,
              "INPUT" + zoom, white);
    draw_text(picture.rgb.data(), stride, w + margin, top + margin, scale, 2 * w, top + band,
              "OUTPUT" + zoom, white);
    // Each enlarged part is centred under its half.
    const int left = (w - r.w * INSET_ZOOM) / 2;
    uint8_t rgb[3];
    for (int y = 0; y < inset_h && !interrupt_signal(); ++y) {
        uint8_t *row = picture.rgb.data() + (size_t)(top + band + y) * stride;
        for (int x = 0; x < r.w * INSET_ZOOM; ++x) {
            const int sx = r.x + x / INSET_ZOOM, sy = r.y + y / INSET_ZOOM;
            put_rgb(before.at(sx, sy), m, rgb);
            std::memcpy(row + (size_t)(left + x) * 3, rgb, 3);
            put_rgb(after.at(sx, sy), m, rgb);
            std::memcpy(row + (size_t)(w + left + x) * 3, rgb, 3);
        }
    }
    return picture;
}

size_t preview_bytes(int width, int height) {
    // At most two bands and twice the picture's rows: the pictures, then the inset.
    const size_t rows = 2 * (size_t)label_band_height(width) + 2 * (size_t)height;
    return (size_t)width * 2 * 3 * rows + png_encoder_bytes(2 * width, (int)rows);
}

bool write_before_after_png(const std::string &path, const YcPicture &before,
                            const YcPicture &after, const PreviewLabels &labels,
                            std::string &error) {
    const RgbPicture picture = render_with_inset(before, after, labels);
    // Stopped while drawing: the picture is unfinished, and no file is made of it.
    if (interrupt_signal()) {
        error = "cannot write the preview " + escaped_name(path) + ": " + interrupt_text();
        return false;
    }

    // Written like the stream: an existing file is replaced only by a whole picture, and
    // nothing but the temporary file this run made is ever removed.
    std::unique_ptr<OutputStream> output = open_file_output(path, error, "the preview ");
    if (!output)
        return false;
    std::string message;
    if (!encode(output.get(), picture.rgb.data(), picture.width, picture.height, &message) || !output->finish()) {
        if (message.empty())
            message = output->error().empty() ? "the PNG encoder failed" : output->error();
        output->abandon();
        // A message that names the preview already is not wrapped in a second naming.
        const std::string name = escaped_name(path);
        error = message.find(name) != std::string::npos
                    ? message
                    : "cannot write the preview " + name + ": " + message;
        return false;
    }
    return true;
}

}  // namespace cli
