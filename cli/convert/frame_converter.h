// Converts whole frames between the stream's planar YUV and the editor's YC48 picture.
//
// In: samples go through the formulas of sample_formulas.h (deeper video scaled to 16 bits
// first), then the chroma is brought to full resolution in YC48: horizontally the even
// pixel takes the sample and an odd pixel the mean of its even neighbours (the last odd
// pixel of a row copies its left neighbour); vertically as chroma_rows.h says.
// Out: the even pixel's chroma is taken, 4:2:0 rows are averaged pairwise, and the
// formulas run back (deeper video rounded from 16 bits to the stream's depth).
// The work is done a row at a time by the row kernels (row_kernels.h), so that it stays in
// the cache and runs as wide as the processor allows, and in bands of rows, so that threads
// can share a frame: a band's rows need nothing outside the band but the rows' scratch.
// Streams marked XCOLORRANGE=FULL take the same limited-range formulas (YC48 has no range
// flag to carry); codes outside the nominal range still come back unchanged where the
// filter leaves a pixel alone (the round trip is exact for every 8-bit code).
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/host_simulator.h"
#include "cli/convert/row_kernels.h"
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
    void from_yc48_rows(const PIXEL_YC *rows, int stride, uint8_t *raw, int first, int last,
                        ConvertScratch &scratch) const;

    // `raw` holds format.frame_bytes() bytes. `image` is resized to the picture.
    void to_yc48(const uint8_t *raw, hostsim::Image &image);
    // Into a picture of the format's size whose rows are `stride` pixels apart.
    void to_yc48(const uint8_t *raw, PIXEL_YC *pixels, int stride);
    // `image` has the format's width and height; `raw` receives format.frame_bytes() bytes.
    void from_yc48(const hostsim::Image &image, uint8_t *raw);
    void from_yc48(const PIXEL_YC *pixels, int stride, uint8_t *raw);

  private:
    void prepare_scratch(ConvertScratch &scratch) const;
    void from_yc48_pairs(const PIXEL_YC *rows, int stride, uint8_t *raw, int first, int last,
                         ConvertScratch &scratch) const;

    PictureFormat format_;
    const RowKernels &kernels_;
    std::vector<int> chroma_row_;     // per luma row
    std::vector<int> served_;         // luma rows grouped by the chroma row serving them
    std::vector<int> served_start_;   // per chroma row (and one past): its group in served_
    std::vector<int> cut_;            // per luma row and one past: 1 where a band may start
    ConvertScratch scratch_;          // for the whole-frame calls
};

}  // namespace cli
