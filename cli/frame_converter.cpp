#include "frame_converter.h"

#include <algorithm>

#include "chroma_rows.h"
#include "sample_formulas.h"

namespace cli {

FrameConverter::FrameConverter(const PictureFormat &format) : format_(format) {}

// Tables and buffers are made on first use, once a frame has arrived to need them.
void FrameConverter::allocate() {
    if (!chroma_row_.empty())
        return;
    const int bits = format_.bits, codes = 1 << bits;
    luma_in_.resize((size_t)codes);
    chroma_in_.resize((size_t)codes);
    for (int v = 0; v < codes; ++v) {
        luma_in_[(size_t)v] = bits == 8 ? luma8_to_yc(v) : luma16_to_yc(depth_to_16(v, bits));
        chroma_in_[(size_t)v] = bits == 8 ? chroma8_to_yc(v) : chroma16_to_yc(depth_to_16(v, bits));
    }
    luma_out_.resize(65536);
    chroma_out_.resize(65536);
    for (int c = -32768; c < 32768; ++c) {
        size_t i = (size_t)(c + 32768);
        luma_out_[i] = (uint16_t)(bits == 8 ? yc_to_luma8(c) : depth_from_16(yc_to_luma16(c), bits));
        chroma_out_[i] =
            (uint16_t)(bits == 8 ? yc_to_chroma8(c) : depth_from_16(yc_to_chroma16(c), bits));
    }
    chroma_row_ = chroma_row_of_luma_row(format_);
    rows_served_.assign((size_t)format_.chroma_height(), 0);
    for (int r : chroma_row_)
        ++rows_served_[(size_t)r];
    chroma_.resize((size_t)format_.chroma_width() * (size_t)format_.chroma_height());
    sums_.resize(chroma_.size());
}

inline int FrameConverter::sample(const uint8_t *plane, size_t i) const {
    if (format_.bits == 8)
        return plane[i];
    int v = plane[2 * i] | (plane[2 * i + 1] << 8);
    // Bits above the stream's depth are noise in a malformed stream; keep values in range.
    int max = (1 << format_.bits) - 1;
    return v > max ? max : v;
}

inline void FrameConverter::put_sample(uint8_t *plane, size_t i, int value) const {
    if (format_.bits == 8) {
        plane[i] = (uint8_t)value;
    } else {
        plane[2 * i] = (uint8_t)(value & 0xFF);
        plane[2 * i + 1] = (uint8_t)(value >> 8);
    }
}

void FrameConverter::chroma_in(const uint8_t *samples, int16_t PIXEL_YC::*component,
                               hostsim::Image &image) {
    const int w = format_.width, h = format_.height, cw = format_.chroma_width();
    for (size_t i = 0; i < chroma_.size(); ++i)
        chroma_[i] = chroma_in_[(size_t)sample(samples, i)];
    for (int y = 0; y < h; ++y) {
        const int16_t *c = chroma_.data() + (size_t)chroma_row_[(size_t)y] * (size_t)cw;
        PIXEL_YC *row = &image.at(0, y);
        if (format_.chroma == Chroma::C444) {
            for (int x = 0; x < w; ++x)
                row[x].*component = c[x];
            continue;
        }
        for (int i = 0; i < w / 2; ++i) {
            row[2 * i].*component = c[i];
            row[2 * i + 1].*component = (int16_t)(i + 1 < cw ? (c[i] + c[i + 1]) >> 1 : c[i]);
        }
        if (w & 1)
            row[w - 1].*component = c[cw - 1];
    }
}

void FrameConverter::to_yc48(const uint8_t *raw, hostsim::Image &image) {
    const int w = format_.width, h = format_.height;
    allocate();
    if (image.w != w || image.h != h || image.max_w != w)
        image = hostsim::Image(w, h, w);
    for (int y = 0; y < h; ++y) {
        PIXEL_YC *row = &image.at(0, y);
        size_t base = (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x)
            row[x].y = luma_in_[(size_t)sample(raw, base + (size_t)x)];
    }
    const uint8_t *cb = raw + format_.luma_bytes();
    chroma_in(cb, &PIXEL_YC::cb, image);
    chroma_in(cb + format_.chroma_bytes(), &PIXEL_YC::cr, image);
}

void FrameConverter::chroma_out(const hostsim::Image &image, int16_t PIXEL_YC::*component,
                                uint8_t *samples) {
    const int h = format_.height, cw = format_.chroma_width(), ch = format_.chroma_height();
    const int step = format_.chroma == Chroma::C444 ? 1 : 2;
    std::fill(sums_.begin(), sums_.end(), 0);
    for (int y = 0; y < h; ++y) {
        const PIXEL_YC *row = &image.at(0, y);
        int32_t *sum = sums_.data() + (size_t)chroma_row_[(size_t)y] * (size_t)cw;
        for (int i = 0; i < cw; ++i)
            sum[i] += row[i * step].*component;
    }
    for (int r = 0; r < ch; ++r) {
        // The mean of the rows served, rounded to nearest (the floor of mean + 1/2), so that
        // equal rows give back their own value.
        const int32_t n = rows_served_[(size_t)r];
        const int32_t *sum = sums_.data() + (size_t)r * (size_t)cw;
        for (int i = 0; i < cw; ++i) {
            int32_t mean = sum[i];
            if (n > 1) {
                int32_t twice = 2 * sum[i] + n;
                mean = twice >= 0 ? twice / (2 * n) : -((-twice + 2 * n - 1) / (2 * n));
            }
            put_sample(samples, (size_t)r * (size_t)cw + (size_t)i,
                       chroma_out_[(size_t)(mean + 32768)]);
        }
    }
}

void FrameConverter::from_yc48(const hostsim::Image &image, uint8_t *raw) {
    const int w = format_.width, h = format_.height;
    allocate();
    for (int y = 0; y < h; ++y) {
        const PIXEL_YC *row = &image.at(0, y);
        size_t base = (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x)
            put_sample(raw, base + (size_t)x, luma_out_[(size_t)(row[x].y + 32768)]);
    }
    uint8_t *cb = raw + format_.luma_bytes();
    chroma_out(image, &PIXEL_YC::cb, cb);
    chroma_out(image, &PIXEL_YC::cr, cb + format_.chroma_bytes());
}

}  // namespace cli
