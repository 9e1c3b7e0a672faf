#include "cli/convert/frame_converter.h"

#include "cli/convert/chroma_rows.h"

#include <cstring>
#include <type_traits>

namespace cli {

namespace {

// The floor of sum / n + 1/2, for n > 0.
int16_t rounded_mean(int32_t sum, int32_t n) {
    int32_t twice = 2 * sum + n;
    return (int16_t)(twice >= 0 ? twice / (2 * n) : -((-twice + 2 * n - 1) / (2 * n)));
}

}  // namespace

static_assert(sizeof(PIXEL_YC) == 3 * sizeof(int16_t), "a YC48 pixel is three int16 values");

FrameConverter::FrameConverter(const PictureFormat &format, const RowKernels &kernels)
    : format_(format), kernels_(kernels) {
    chroma_row_ = chroma_row_of_luma_row(format_);
    fields_ = format_.chroma == Chroma::C420 && format_.interlaced;
    out_row_ = chroma_row_;
    if (fields_) {
        FieldNeighbours neighbours = field_neighbours(format_);
        other_row_ = std::move(neighbours.row);
        other_weight_ = std::move(neighbours.weight);
        PictureFormat frame = format_;
        frame.interlaced = false;
        out_row_ = chroma_row_of_luma_row(frame);
    }
    const int ch = format_.chroma_height();
    served_start_.assign((size_t)ch + 1, 0);
    for (int r : out_row_)
        ++served_start_[(size_t)r + 1];
    for (int r = 0; r < ch; ++r)
        served_start_[(size_t)r + 1] += served_start_[(size_t)r];
    served_.resize(chroma_row_.size());
    std::vector<int> next(served_start_.begin(), served_start_.end() - 1);
    for (int y = 0; y < format_.height; ++y)
        served_[(size_t)next[(size_t)out_row_[(size_t)y]]++] = y;
    // A chroma row's luma rows ascend in served_: no band may start after its first and up
    // to its last.
    cut_.assign((size_t)format_.height + 1, 1);
    for (int r = 0; r < ch; ++r) {
        const int low = served_start_[(size_t)r], high = served_start_[(size_t)r + 1];
        if (high - low < 2)
            continue;
        for (int y = served_[(size_t)low] + 1; y <= served_[(size_t)high - 1]; ++y)
            cut_[(size_t)y] = 0;
    }
}

bool FrameConverter::band_start_allowed(int y) const {
    return y >= 0 && y <= format_.height && cut_[(size_t)y] != 0;
}

void FrameConverter::prepare_scratch(ConvertScratch &scratch) const {
    const size_t w = (size_t)format_.width, cw = (size_t)format_.chroma_width();
    if (scratch.rows.size() < 3 * w + 3 * cw)
        scratch.rows.resize(3 * w + 3 * cw);
    if (format_.chroma == Chroma::C420 && scratch.sums.size() < 2 * cw)
        scratch.sums.resize(2 * cw);
}

void FrameConverter::to_yc48(const uint8_t *raw, YcPicture &image) {
    const int w = format_.width, h = format_.height;
    if (image.w != w || image.h != h || image.stride != w)
        image = YcPicture(w, h, w);
    to_yc48(raw, image.pixels.data(), image.stride);
}

void FrameConverter::to_yc48(const uint8_t *raw, PIXEL_YC *pixels, int stride) {
    to_yc48_rows(raw, pixels, stride, 0, format_.height, scratch_);
}

void FrameConverter::to_yc48_rows(const uint8_t *raw, PIXEL_YC *pixels, int stride, int first,
                                  int last, ConvertScratch &scratch) const {
    prepare_scratch(scratch);
    const int w = format_.width, bits = format_.bits;
    const int cw = format_.chroma_width();
    const size_t luma_pitch = (size_t)w * (size_t)format_.bytes_per_sample();
    const size_t chroma_pitch = (size_t)cw * (size_t)format_.bytes_per_sample();
    const uint8_t *cb = raw + format_.luma_bytes(), *cr = cb + format_.chroma_bytes();
    int16_t *y_row = scratch.rows.data(), *cb_row = y_row + w, *cr_row = cb_row + w;
    int16_t *cb_half = cr_row + w, *cr_half = cb_half + cw;
    const RowKernels &k = kernels_;

    for (int y = first; y < last; ++y) {
        k.luma_in(raw + (size_t)y * luma_pitch, y_row, w, bits);
        switch (format_.chroma) {
        case Chroma::C444:
            k.chroma_in(cb + (size_t)y * chroma_pitch, cb_row, w, bits);
            k.chroma_in(cr + (size_t)y * chroma_pitch, cr_row, w, bits);
            break;
        case Chroma::C422:
        case Chroma::C420: {
            // A 4:2:0 chroma row serves two luma rows: converting it for each keeps bands
            // independent, at the cost of a quarter of a row per row.
            const size_t r = format_.chroma == Chroma::C420 ? (size_t)chroma_row_[(size_t)y]
                                                            : (size_t)y;
            if (fields_) {
                field_chroma_in(cb, y, cb_half, cr_half + cw);
                field_chroma_in(cr, y, cr_half, cr_half + cw);
            } else {
                k.chroma_in(cb + r * chroma_pitch, cb_half, cw, bits);
                k.chroma_in(cr + r * chroma_pitch, cr_half, cw, bits);
            }
            k.widen(cb_half, cb_row, w);
            k.widen(cr_half, cr_row, w);
            break;
        }
        }
        k.interleave(y_row, cb_row, cr_row, &pixels[(size_t)(y - first) * (size_t)stride].y, w);
    }
}

void FrameConverter::field_chroma_in(const uint8_t *plane, int y, int16_t *half,
                                     int16_t *other) const {
    const size_t pitch = (size_t)format_.chroma_width() * (size_t)format_.bytes_per_sample();
    const int cw = format_.chroma_width(), bits = format_.bits;
    kernels_.chroma_in(plane + (size_t)chroma_row_[(size_t)y] * pitch, half, cw, bits);
    const int weight = other_weight_[(size_t)y];
    if (weight == 0)
        return;
    kernels_.chroma_in(plane + (size_t)other_row_[(size_t)y] * pitch, other, cw, bits);
    // Rounded to nearest, halves upwards. Converted chroma lies within +-2341, so eight times
    // it fits 16 bits: the sum is taken there, which lets the loop run on 16-bit lanes.
    const int16_t near = (int16_t)(8 - weight), far = (int16_t)weight;
    for (int i = 0; i < cw; ++i)
        half[i] = (int16_t)((int16_t)(near * half[i] + far * other[i] + 4) >> 3);
}

void FrameConverter::from_yc48(const YcPicture &image, uint8_t *raw) {
    from_yc48(image.pixels.data(), image.stride, raw);
}

void FrameConverter::from_yc48(const YcPicture &image, uint8_t *raw, const YcPicture &source,
                               const uint8_t *as_read) {
    from_yc48_rows(image.pixels.data(), image.stride, raw, 0, format_.height, scratch_,
                   source.pixels.data(), as_read);
}

void FrameConverter::from_yc48(const PIXEL_YC *pixels, int stride, uint8_t *raw) {
    from_yc48_rows(pixels, stride, raw, 0, format_.height, scratch_);
}

void FrameConverter::from_yc48_rows(const PIXEL_YC *rows, int stride, uint8_t *raw, int first,
                                    int last, ConvertScratch &scratch, const PIXEL_YC *source,
                                    const uint8_t *as_read) const {
    prepare_scratch(scratch);
    if (format_.chroma == Chroma::C420) {
        from_yc48_pairs(rows, stride, raw, first, last, scratch, fields_ ? source : nullptr,
                        as_read);
        return;
    }
    const int w = format_.width, bits = format_.bits;
    const int cw = format_.chroma_width();
    const size_t luma_pitch = (size_t)w * (size_t)format_.bytes_per_sample();
    const size_t chroma_pitch = (size_t)cw * (size_t)format_.bytes_per_sample();
    uint8_t *cb = raw + format_.luma_bytes(), *cr = cb + format_.chroma_bytes();
    int16_t *y_row = scratch.rows.data(), *cb_row = y_row + w, *cr_row = cb_row + w;
    const bool half = format_.chroma != Chroma::C444;
    const RowKernels &k = kernels_;
    for (int y = first; y < last; ++y) {
        k.split(&rows[(size_t)(y - first) * (size_t)stride].y, y_row, cb_row, cr_row, w, half);
        k.luma_out(y_row, raw + (size_t)y * luma_pitch, w, bits);
        k.chroma_out(cb_row, cb + (size_t)y * chroma_pitch, cw, bits);
        k.chroma_out(cr_row, cr + (size_t)y * chroma_pitch, cw, bits);
    }
}

// 4:2:0 out, one chroma row at a time with the luma rows it serves, so that the sums stay
// in the cache. Each chroma row is the mean of those rows' chroma, rounded to nearest (the
// floor of mean + 1/2), so that equal rows give back their own value. The band holds every
// chroma row whose first luma row it holds, and so (by band_start_allowed) all their rows.
void FrameConverter::from_yc48_pairs(const PIXEL_YC *rows, int stride, uint8_t *raw, int first,
                                     int last, ConvertScratch &scratch, const PIXEL_YC *source,
                                     const uint8_t *as_read) const {
    const int w = format_.width, bits = format_.bits;
    const int cw = format_.chroma_width();
    const size_t luma_pitch = (size_t)w * (size_t)format_.bytes_per_sample();
    const size_t chroma_pitch = (size_t)cw * (size_t)format_.bytes_per_sample();
    uint8_t *cb = raw + format_.luma_bytes(), *cr = cb + format_.chroma_bytes();
    int16_t *y_row = scratch.rows.data(), *cb_row = y_row + w, *cr_row = cb_row + w;
    int16_t *cb_first = cr_row + w, *cr_first = cb_first + cw;
    int32_t *cb_sum = scratch.sums.data(), *cr_sum = cb_sum + cw;
    const RowKernels &k = kernels_;

    for (int top = first; top < last; ++top) {
        const int r = out_row_[(size_t)top];
        const int start = served_start_[(size_t)r], n = served_start_[(size_t)r + 1] - start;
        if (served_[(size_t)start] != top)
            continue;  // done with the chroma row's first luma row
        for (int j = 0; j < n; ++j) {
            const int y = served_[(size_t)(start + j)];
            // The first row's chroma lands in the *_first rows, later rows' in *_row.
            int16_t *cb_to = j == 0 ? cb_first : cb_row, *cr_to = j == 0 ? cr_first : cr_row;
            k.split(&rows[(size_t)(y - first) * (size_t)stride].y, y_row, cb_to, cr_to, w, true);
            k.luma_out(y_row, raw + (size_t)y * luma_pitch, w, bits);
            if (n <= 2)
                continue;
            for (int i = 0; i < cw; ++i) {
                cb_sum[i] = (j == 0 ? 0 : cb_sum[i]) + cb_to[i];
                cr_sum[i] = (j == 0 ? 0 : cr_sum[i]) + cr_to[i];
            }
        }
        if (n == 2) {
            // floor((a + b + 1) / 2) without widening: (a | b) - ((a ^ b) >> 1).
            for (int i = 0; i < cw; ++i) {
                cb_first[i] = (int16_t)((cb_first[i] | cb_row[i]) - ((cb_first[i] ^ cb_row[i]) >> 1));
                cr_first[i] = (int16_t)((cr_first[i] | cr_row[i]) - ((cr_first[i] ^ cr_row[i]) >> 1));
            }
        } else if (n > 2) {
            for (int i = 0; i < cw; ++i) {
                cb_first[i] = rounded_mean(cb_sum[i], n);
                cr_first[i] = rounded_mean(cr_sum[i], n);
            }
        }
        k.chroma_out(cb_first, cb + (size_t)r * chroma_pitch, cw, bits);
        k.chroma_out(cr_first, cr + (size_t)r * chroma_pitch, cw, bits);
        if (source && as_read)
            keep_unchanged(rows, source, stride, first, r, start, n, as_read, raw);
    }
}

// Interlaced 4:2:0 out: the samples of chroma row r whose luma rows' colour (at the even
// pixel, the one the way out reads) is as it came in are put back as read, Cb and Cr apart.
// The rows are pairs (one row at an odd picture's foot).
void FrameConverter::keep_unchanged(const PIXEL_YC *rows, const PIXEL_YC *source, int stride,
                                    int first, int r, int start, int n, const uint8_t *as_read,
                                    uint8_t *raw) const {
    const size_t cw = (size_t)format_.chroma_width(), bps = (size_t)format_.bytes_per_sample();
    const size_t top = (size_t)(served_[(size_t)start] - first) * (size_t)stride;
    const size_t bottom = (size_t)(served_[(size_t)(start + n - 1)] - first) * (size_t)stride;
    const PIXEL_YC *a = rows + top, *b = rows + bottom, *sa = source + top, *sb = source + bottom;
    const size_t cb = format_.luma_bytes() + (size_t)r * cw * bps, cr = cb + format_.chroma_bytes();
    // Rows the filter left whole (still pictures, margins) need no look at each sample.
    const size_t row_bytes = (size_t)format_.width * sizeof(PIXEL_YC);
    if (std::memcmp(a, sa, row_bytes) == 0 && std::memcmp(b, sb, row_bytes) == 0) {
        std::memcpy(raw + cb, as_read + cb, cw * bps);
        std::memcpy(raw + cr, as_read + cr, cw * bps);
        return;
    }
    auto keep = [&](auto bytes) {
        constexpr size_t size = decltype(bytes)::value;
        for (size_t i = 0; i < cw; ++i) {
            const size_t x = 2 * i;
            if (a[x].cb == sa[x].cb && b[x].cb == sb[x].cb)
                std::memcpy(raw + cb + i * size, as_read + cb + i * size, size);
            if (a[x].cr == sa[x].cr && b[x].cr == sb[x].cr)
                std::memcpy(raw + cr + i * size, as_read + cr + i * size, size);
        }
    };
    if (bps == 1)
        keep(std::integral_constant<size_t, 1>());
    else
        keep(std::integral_constant<size_t, 2>());
}

}  // namespace cli
