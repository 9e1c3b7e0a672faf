// Converts whole frames between the stream's planar YUV and the editor's YC48 picture.
//
// In: samples go through the formulas of sample_formulas.h (deeper video scaled to 16 bits
// first), then the chroma is brought to full resolution in YC48: horizontally the even
// pixel takes the sample and an odd pixel the mean of its even neighbours (the last odd
// pixel of a row copies its left neighbour); vertically as chroma_rows.h says.
// Out: the even pixel's chroma is taken, 4:2:0 rows are averaged pairwise (the output is
// progressive, so interlaced pictures too pair neighbouring rows), and the formulas run
// back (deeper video rounded from 16 bits to the stream's depth).
// The work is done a row at a time by the row kernels (row_kernels.h), so that it stays in
// the cache and runs as wide as the processor allows, and in bands of rows, so that threads
// can share a frame: a band's rows need nothing outside the band but the rows' scratch.
// Streams marked XCOLORRANGE=FULL take the same limited-range formulas (YC48 has no range
// flag to carry); codes outside the nominal range still come back unchanged where the
// filter leaves a pixel alone (the round trip is exact for every 8-bit code).
#pragma once

#include <cstdint>
#include <vector>

#include "cli/convert/row_kernels.h"
#include "cli/convert/yc_picture.h"
#include "cli/y4m/y4m_format.h"

namespace cli {

// One thread's working rows for band conversions.
struct ConvertScratch {
    std::vector<int16_t> rows;   // one row each of Y, Cb, Cr and half-width Cb, Cr
    std::vector<int32_t> sums;   // 4:2:0 out: one chroma row's sums, Cb then Cr
};

class FrameConverter {
  public:
    explicit FrameConverter(const PictureFormat &format,
                            const RowKernels &kernels = row_kernels());

    // Whether a band may start at luma row y: no 4:2:0 chroma row serves rows on both sides
    // (true for 0 and the height). Bands of other formats may start anywhere.
    bool band_start_allowed(int y) const;
    // Luma rows [first, last) into pictures rows (`stride` pixels apart, row `first` at
    // `pixels`); any band. Safe to call concurrently with own scratch.
    void to_yc48_rows(const uint8_t *raw, PIXEL_YC *pixels, int stride, int first, int last,
                      ConvertScratch &scratch) const;
    // The stream's samples of luma rows [first, last) and of the chroma rows that serve
    // them, from the picture's rows at `rows` (row `first` there, `stride` pixels apart).
    // [first, last) must start and end where band_start_allowed says.
    // For an interlaced 4:2:0 picture, `source` (its rows as converted in, laid out as
    // `rows`) and `as_read` (the frame as read) may be given: a chroma sample whose rows
    // the filter left as they came in then goes back as it was read, so that still colour
    // stays bit for bit although the way in interpolates.
    void from_yc48_rows(const PIXEL_YC *rows, int stride, uint8_t *raw, int first, int last,
                        ConvertScratch &scratch, const PIXEL_YC *source = nullptr,
                        const uint8_t *as_read = nullptr) const;

    // `raw` holds format.frame_bytes() bytes. `image` is remade to the picture's size.
    void to_yc48(const uint8_t *raw, YcPicture &image);
    // Into a picture of the format's size whose rows are `stride` pixels apart.
    void to_yc48(const uint8_t *raw, PIXEL_YC *pixels, int stride);
    // `image` has the format's width and height; `raw` receives format.frame_bytes() bytes.
    void from_yc48(const YcPicture &image, uint8_t *raw);
    // The same, keeping the samples of `as_read` where `image` equals `source`, the
    // picture to_yc48 made of it (see from_yc48_rows).
    void from_yc48(const YcPicture &image, uint8_t *raw, const YcPicture &source,
                   const uint8_t *as_read);
    void from_yc48(const PIXEL_YC *pixels, int stride, uint8_t *raw);

  private:
    void prepare_scratch(ConvertScratch &scratch) const;
    void from_yc48_pairs(const PIXEL_YC *rows, int stride, uint8_t *raw, int first, int last,
                         ConvertScratch &scratch, const PIXEL_YC *source,
                         const uint8_t *as_read) const;
    void keep_unchanged(const PIXEL_YC *rows, const PIXEL_YC *source, int stride, int first,
                        int r, int start, int n, const uint8_t *as_read, uint8_t *raw) const;
    // Interlaced 4:2:0 in: luma row y's chroma row, half width, from its field's two nearest
    // chroma rows.
    void field_chroma_in(const uint8_t *plane, int y, int16_t *half, int16_t *other) const;

    PictureFormat format_;
    const RowKernels &kernels_;
    bool fields_ = false;             // interlaced 4:2:0: the way in interpolates per field
    std::vector<int> chroma_row_;     // per luma row, the chroma row read (the nearest of its
                                      // field when fields_)
    std::vector<int> other_row_;      // fields_: per luma row, the other chroma row read
    std::vector<int> other_weight_;   // fields_: its weight in eighths (the nearest has the rest)
    std::vector<int> out_row_;        // per luma row, the chroma row it goes back to
    std::vector<int> served_;         // luma rows grouped by the chroma row they go back to
    std::vector<int> served_start_;   // per chroma row (and one past): its group in served_
    std::vector<int> cut_;            // per luma row and one past: 1 where a band may start
    ConvertScratch scratch_;          // for the whole-frame calls
};

}  // namespace cli
