/*
 * Converts whole frames between planar YUV (the Y plane, then Cb, then Cr) and YC48 pixels, one
 * row at a time through the RowKernels given at construction. allocate() runs lazily at the start
 * of either direction and builds the luma-to-chroma row map, the count of luma rows each chroma
 * row serves, and the scratch rows. Going in, 4:2:0 chroma is converted plane by plane first, then
 * each luma row is converted, its chroma widened to full width and the three rows interleaved into
 * pixels. Going out, each row is split, luma and 4:4:4/4:2:2 chroma are written at once, and 4:2:0
 * chroma is summed per chroma row and averaged at the end.
 */
#include "frame_converter.h"

#include "chroma_rows.h"

namespace cli {

// The interleave and split kernels address pixels through &pixel.y as a flat int16 array with
// three values per pixel; this holds only if PIXEL_YC has no padding.
static_assert(sizeof(PIXEL_YC) == 3 * sizeof(int16_t), "a YC48 pixel is three int16 values");

FrameConverter::FrameConverter(const PictureFormat &format, const RowKernels &kernels)
    : format_(format), kernels_(kernels) {}

// Buffers are made on first use, once a frame has arrived to need them.
void FrameConverter::allocate() {
    if (!chroma_row_.empty())
        return;
    chroma_row_ = chroma_row_of_luma_row(format_);
    // Each chroma row counts the luma rows mapped to it; chroma_rows_out later divides by this
    // count.
    rows_served_.assign((size_t)format_.chroma_height(), 0);
    for (int r : chroma_row_)
        ++rows_served_[(size_t)r];
    // One buffer holds three full-width rows (Y, Cb, Cr) and two chroma-width rows for 4:2:2
    // input.
    rows_.resize(3 * (size_t)format_.width + 2 * (size_t)format_.chroma_width());
}

void FrameConverter::to_yc48(const uint8_t *raw, hostsim::Image &image) {
    const int w = format_.width, h = format_.height;
    // The image is rebuilt only when its size or stride differs, so an image reused frame after
    // frame keeps its buffer.
    if (image.w != w || image.h != h || image.max_w != w)
        image = hostsim::Image(w, h, w);
    to_yc48(raw, image.pixels.data(), image.max_w);
}

void FrameConverter::to_yc48(const uint8_t *raw, PIXEL_YC *pixels, int stride) {
    allocate();
    const int w = format_.width, h = format_.height, bits = format_.bits;
    const int cw = format_.chroma_width(), ch = format_.chroma_height();
    const size_t luma_pitch = (size_t)w * (size_t)format_.bytes_per_sample();
    const size_t chroma_pitch = (size_t)cw * (size_t)format_.bytes_per_sample();
    const uint8_t *cb = raw + format_.luma_bytes(), *cr = cb + format_.chroma_bytes();
    int16_t *y_row = rows_.data(), *cb_row = y_row + w, *cr_row = cb_row + w;
    // The half rows follow the three full rows; from_yc48 uses only the first three.
    int16_t *cb_half = cr_row + w, *cr_half = cb_half + cw;
    const RowKernels &k = kernels_;

    // 4:2:0 chroma rows serve two luma rows each (of one field when interlaced): converted
    // once, up front.
    int16_t *cb_plane = nullptr, *cr_plane = nullptr;
    if (format_.chroma == Chroma::C420) {
        // resize does nothing after the first frame of a given format.
        planes_.resize(2 * (size_t)cw * (size_t)ch);
        cb_plane = planes_.data();
        cr_plane = cb_plane + (size_t)cw * (size_t)ch;
        for (int r = 0; r < ch; ++r) {
            k.chroma_in(cb + (size_t)r * chroma_pitch, cb_plane + (size_t)r * (size_t)cw, cw, bits);
            k.chroma_in(cr + (size_t)r * chroma_pitch, cr_plane + (size_t)r * (size_t)cw, cw, bits);
        }
    }
    for (int y = 0; y < h; ++y) {
        k.luma_in(raw + (size_t)y * luma_pitch, y_row, w, bits);
        switch (format_.chroma) {
        case Chroma::C444:
            k.chroma_in(cb + (size_t)y * chroma_pitch, cb_row, w, bits);
            k.chroma_in(cr + (size_t)y * chroma_pitch, cr_row, w, bits);
            break;
        case Chroma::C422:
            k.chroma_in(cb + (size_t)y * chroma_pitch, cb_half, cw, bits);
            k.chroma_in(cr + (size_t)y * chroma_pitch, cr_half, cw, bits);
            k.widen(cb_half, cb_row, w);
            k.widen(cr_half, cr_row, w);
            break;
        case Chroma::C420: {
            // The chroma row was converted once above and may be widened again for each luma row
            // mapped to it.
            size_t r = (size_t)chroma_row_[(size_t)y];
            k.widen(cb_plane + r * (size_t)cw, cb_row, w);
            k.widen(cr_plane + r * (size_t)cw, cr_row, w);
            break;
        }
        }
        k.interleave(y_row, cb_row, cr_row, &pixels[(size_t)y * (size_t)stride].y, w);
    }
}

void FrameConverter::from_yc48(const hostsim::Image &image, uint8_t *raw) {
    from_yc48(image.pixels.data(), image.max_w, raw);
}

void FrameConverter::from_yc48(const PIXEL_YC *pixels, int stride, uint8_t *raw) {
    allocate();
    const int w = format_.width, h = format_.height, bits = format_.bits;
    const int cw = format_.chroma_width(), ch = format_.chroma_height();
    const size_t luma_pitch = (size_t)w * (size_t)format_.bytes_per_sample();
    const size_t chroma_pitch = (size_t)cw * (size_t)format_.bytes_per_sample();
    uint8_t *cb = raw + format_.luma_bytes(), *cr = cb + format_.chroma_bytes();
    int16_t *y_row = rows_.data(), *cb_row = y_row + w, *cr_row = cb_row + w;
    // With `half`, split keeps only the even pixels' chroma, giving cw samples per row.
    const bool half = format_.chroma != Chroma::C444, pairs = format_.chroma == Chroma::C420;
    const RowKernels &k = kernels_;

    int32_t *cb_sums = nullptr, *cr_sums = nullptr;
    if (pairs) {
        // The sums accumulate across rows, so they are zeroed again for every frame.
        sums_.assign(2 * (size_t)cw * (size_t)ch, 0);
        cb_sums = sums_.data();
        cr_sums = cb_sums + (size_t)cw * (size_t)ch;
    }
    for (int y = 0; y < h; ++y) {
        k.split(&pixels[(size_t)y * (size_t)stride].y, y_row, cb_row, cr_row, w, half);
        k.luma_out(y_row, raw + (size_t)y * luma_pitch, w, bits);
        if (!pairs) {
            k.chroma_out(cb_row, cb + (size_t)y * chroma_pitch, cw, bits);
            k.chroma_out(cr_row, cr + (size_t)y * chroma_pitch, cw, bits);
            continue;
        }
        size_t at = (size_t)chroma_row_[(size_t)y] * (size_t)cw;
        // The sums are int32, so adding several int16 rows cannot overflow.
        for (int i = 0; i < cw; ++i) {
            cb_sums[at + (size_t)i] += cb_row[i];
            cr_sums[at + (size_t)i] += cr_row[i];
        }
    }
    // The averaging can run only after every luma row has added its chroma.
    if (pairs)
        chroma_rows_out(cb, cr);
}

// 4:2:0 out: each chroma row is the mean of the luma rows it serves, rounded to nearest
// (the floor of mean + 1/2), so that equal rows give back their own value.
void FrameConverter::chroma_rows_out(uint8_t *cb, uint8_t *cr) {
    const int cw = format_.chroma_width(), ch = format_.chroma_height(), bits = format_.bits;
    const size_t chroma_pitch = (size_t)cw * (size_t)format_.bytes_per_sample();
    // The luma has all been written by now, so the Y scratch row is free to hold the means.
    int16_t *mean_row = rows_.data();
    for (int plane = 0; plane < 2; ++plane) {
        uint8_t *samples = plane == 0 ? cb : cr;
        for (int r = 0; r < ch; ++r) {
            const int32_t n = rows_served_[(size_t)r];
            const int32_t *sum =
                sums_.data() + ((size_t)plane * (size_t)ch + (size_t)r) * (size_t)cw;
            for (int i = 0; i < cw; ++i) {
                int32_t mean = sum[i];
                if (n > 1) {
                    // For example, sum 5 and n 2 give twice 12 and mean 3; sum -5 gives twice -8
                    // and -((8+3)/4) = -2, which is the floor of -2.5 + 0.5. A row serving one
                    // luma row, or none, keeps its sum.
                    int32_t twice = 2 * sum[i] + n;
                    mean = twice >= 0 ? twice / (2 * n) : -((-twice + 2 * n - 1) / (2 * n));
                }
                mean_row[i] = (int16_t)mean;
            }
            // Each mean row is written back at the stream's depth as cw samples of the current
            // plane.
            kernels_.chroma_out(mean_row, samples + (size_t)r * chroma_pitch, cw, bits);
        }
    }
}

}  // namespace cli
