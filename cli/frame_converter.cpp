#include "frame_converter.h"

#include <algorithm>

#include "chroma_rows.h"
#include "sample_formulas.h"

namespace cli {

FrameConverter::FrameConverter(const PictureFormat &format)
    : format_(format) {}

// Buffers are made on first use, once a frame has arrived to need them.
void FrameConverter::allocate() {
    if (!chroma_row_.empty())
        return;
    chroma_row_ = chroma_row_of_luma_row(format_);
    rows_served_.assign((size_t)format_.chroma_height(), 0);
    for (int r : chroma_row_)
        ++rows_served_[(size_t)r];
    chroma_.resize((size_t)format_.chroma_width() * (size_t)format_.chroma_height());
    sums_.resize(chroma_.size());
}

int FrameConverter::read_sample(const uint8_t *plane, size_t i) const {
    if (format_.bits == 8)
        return plane[i];
    int v = plane[2 * i] | (plane[2 * i + 1] << 8);
    // Bits above the stream's depth are noise in a malformed stream; keep values in range.
    return v > (1 << format_.bits) - 1 ? (1 << format_.bits) - 1 : v;
}

void FrameConverter::write_sample(uint8_t *plane, size_t i, int value) const {
    if (format_.bits == 8) {
        plane[i] = (uint8_t)value;
    } else {
        plane[2 * i] = (uint8_t)(value & 0xFF);
        plane[2 * i + 1] = (uint8_t)(value >> 8);
    }
}

int16_t FrameConverter::luma_in(int v) const {
    return format_.bits == 8 ? luma8_to_yc(v) : luma16_to_yc(depth_to_16(v, format_.bits));
}

int16_t FrameConverter::chroma_in(int v) const {
    return format_.bits == 8 ? chroma8_to_yc(v) : chroma16_to_yc(depth_to_16(v, format_.bits));
}

int FrameConverter::luma_out(int y) const {
    return format_.bits == 8 ? yc_to_luma8(y) : depth_from_16(yc_to_luma16(y), format_.bits);
}

int FrameConverter::chroma_out(int c) const {
    return format_.bits == 8 ? yc_to_chroma8(c) : depth_from_16(yc_to_chroma16(c), format_.bits);
}

void FrameConverter::to_yc48(const uint8_t *raw, hostsim::Image &image) {
    const int w = format_.width, h = format_.height;
    const int cw = format_.chroma_width();
    allocate();
    if (image.w != w || image.h != h || image.max_w != w)
        image = hostsim::Image(w, h, w);

    for (int y = 0; y < h; ++y) {
        PIXEL_YC *row = &image.at(0, y);
        size_t base = (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x)
            row[x].y = luma_in(read_sample(raw, base + (size_t)x));
    }

    for (int plane = 0; plane < 2; ++plane) {
        const uint8_t *samples = raw + format_.luma_bytes() + (size_t)plane * format_.chroma_bytes();
        for (size_t i = 0; i < chroma_.size(); ++i)
            chroma_[i] = chroma_in(read_sample(samples, i));
        for (int y = 0; y < h; ++y) {
            const int16_t *c = chroma_.data() + (size_t)chroma_row_[(size_t)y] * (size_t)cw;
            PIXEL_YC *row = &image.at(0, y);
            for (int x = 0; x < w; ++x) {
                int16_t value;
                if (format_.chroma == Chroma::C444) {
                    value = c[x];
                } else if ((x & 1) == 0) {
                    value = c[x / 2];
                } else {
                    int left = c[x / 2];
                    value = (int16_t)(x / 2 + 1 < cw ? (left + c[x / 2 + 1]) >> 1 : left);
                }
                (plane == 0 ? row[x].cb : row[x].cr) = value;
            }
        }
    }
}

void FrameConverter::from_yc48(const hostsim::Image &image, uint8_t *raw) {
    const int w = format_.width, h = format_.height;
    const int cw = format_.chroma_width(), ch = format_.chroma_height();
    const int step = format_.chroma == Chroma::C444 ? 1 : 2;
    allocate();

    for (int y = 0; y < h; ++y) {
        const PIXEL_YC *row = &image.at(0, y);
        size_t base = (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x)
            write_sample(raw, base + (size_t)x, luma_out(row[x].y));
    }

    for (int plane = 0; plane < 2; ++plane) {
        uint8_t *samples = raw + format_.luma_bytes() + (size_t)plane * format_.chroma_bytes();
        std::fill(sums_.begin(), sums_.end(), 0);
        for (int y = 0; y < h; ++y) {
            const PIXEL_YC *row = &image.at(0, y);
            int32_t *sum = sums_.data() + (size_t)chroma_row_[(size_t)y] * (size_t)cw;
            for (int i = 0; i < cw; ++i)
                sum[i] += plane == 0 ? row[i * step].cb : row[i * step].cr;
        }
        for (int r = 0; r < ch; ++r) {
            // Mean of the rows served, rounded to nearest (floor of mean + 1/2), so equal
            // rows give back their own value.
            int32_t n = rows_served_[(size_t)r];
            const int32_t *sum = sums_.data() + (size_t)r * (size_t)cw;
            for (int i = 0; i < cw; ++i) {
                int32_t twice = 2 * sum[i] + n;
                int32_t mean = n <= 1 ? sum[i]
                                      : (twice >= 0 ? twice / (2 * n) : -((-twice + 2 * n - 1) / (2 * n)));
                write_sample(samples, (size_t)r * (size_t)cw + (size_t)i, chroma_out(mean));
            }
        }
    }
}

}  // namespace cli
