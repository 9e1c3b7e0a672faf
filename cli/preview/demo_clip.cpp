#include "cli/preview/demo_clip.h"

#include <cmath>
#include <vector>

#include "cli/y4m/y4m_writer.h"

namespace cli {

namespace {

struct Yuv {
    double y, u, v;  // y 0..1, u and v -0.5..0.5
};

// Fine detail in every direction, so that a filter which blurs still areas shows it.
Yuv background(int x, int y) {
    double bars = ((x / 16 + y / 16) % 2) ? 0.62 : 0.38;
    double rules = (y % 6 == 0) ? -0.18 : 0.0;  // thin horizontal lines: vertical detail
    double ripple = 0.12 * std::sin(x * 0.21) * std::cos(y * 0.37);
    return {bars + rules + ripple, 0.12 * std::sin(x * 0.01), -0.10 * std::cos(y * 0.013)};
}

// The ball's centre at time t (in fields).
void ball_centre(double t, double &cx, double &cy) {
    cx = 80.0 + 10.0 * t;
    cy = 180.0 + 60.0 * std::sin(t * 0.15);
}

bool in_ball(int x, int y, double t, Yuv &colour) {
    double cx, cy;
    ball_centre(t, cx, cy);
    double dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy > 56.0 * 56.0)
        return false;
    // A checker that turns with the ball, on a warm colour.
    double angle = t * 0.2;
    double u = dx * std::cos(angle) - dy * std::sin(angle);
    double v = dx * std::sin(angle) + dy * std::cos(angle);
    bool light = ((int)std::floor(u / 9.0) + (int)std::floor(v / 9.0)) % 2 == 0;
    colour = {light ? 0.85 : 0.25, -0.18, 0.30};
    return true;
}

int code(double v, int low, int high) {
    int c = (int)std::lround(v);
    return c < low ? low : c > high ? high : c;
}

}  // namespace

bool write_demo_clip(OutputStream &output, std::string &error) {
    const int w = DEMO_WIDTH, h = DEMO_HEIGHT, cw = w / 2;
    StreamHeader header;
    header.line = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) +
                  " F30000:1001 It A10:11 C422";
    Y4mWriter writer(output);
    if (!writer.write_header(header)) {
        error = writer.error();
        return false;
    }
    RawFrame frame;
    frame.data.resize((size_t)w * h + 2 * (size_t)cw * h);
    uint8_t *luma = frame.data.data();
    uint8_t *cb = luma + (size_t)w * h;
    uint8_t *cr = cb + (size_t)cw * h;
    std::vector<Yuv> row((size_t)w);
    for (int n = 0; n < DEMO_FRAMES; ++n) {
        for (int y = 0; y < h; ++y) {
            // Even rows are the top field, one field time before the odd rows.
            double t = 2.0 * n + (y & 1);
            for (int x = 0; x < w; ++x) {
                Yuv c;
                row[(size_t)x] = in_ball(x, y, t, c) ? c : background(x, y);
            }
            for (int x = 0; x < w; ++x)
                luma[(size_t)y * w + x] = (uint8_t)code(16.0 + 219.0 * row[(size_t)x].y, 16, 235);
            for (int i = 0; i < cw; ++i) {
                const Yuv &c = row[(size_t)(2 * i)];
                cb[(size_t)y * cw + i] = (uint8_t)code(128.0 + 224.0 * c.u, 16, 240);
                cr[(size_t)y * cw + i] = (uint8_t)code(128.0 + 224.0 * c.v, 16, 240);
            }
        }
        if (!writer.write_frame(frame, n)) {
            error = writer.error();
            return false;
        }
    }
    if (!writer.finish()) {
        error = writer.error();
        return false;
    }
    return true;
}

}  // namespace cli
