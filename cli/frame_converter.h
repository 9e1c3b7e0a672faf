// Converts whole frames between the stream's planar YUV and the editor's YC48 picture.
//
// In: samples go through the formulas of sample_formulas.h (deeper video scaled to 16 bits
// first), then the chroma is brought to full resolution in YC48: horizontally the even
// pixel takes the sample and an odd pixel the mean of its even neighbours (the last odd
// pixel of a row copies its left neighbour); vertically as chroma_rows.h says.
// Out: the even pixel's chroma is taken, 4:2:0 rows are averaged pairwise, and the
// formulas run back (deeper video rounded from 16 bits to the stream's depth).
// The formulas are tabulated once per stream: every code in, every YC48 value out.
// Streams marked XCOLORRANGE=FULL take the same limited-range formulas (YC48 has no range
// flag to carry); codes outside the nominal range still come back unchanged where the
// filter leaves a pixel alone (the round trip is exact for every 8-bit code).
#pragma once

#include <cstdint>
#include <vector>

#include "../simulator/host_simulator.h"
#include "y4m_format.h"

namespace cli {

class FrameConverter {
  public:
    explicit FrameConverter(const PictureFormat &format);

    // `raw` holds format.frame_bytes() bytes. `image` is resized to the picture.
    void to_yc48(const uint8_t *raw, hostsim::Image &image);
    // `image` has the format's width and height; `raw` receives format.frame_bytes() bytes.
    void from_yc48(const hostsim::Image &image, uint8_t *raw);

  private:
    void allocate();
    int sample(const uint8_t *plane, size_t i) const;
    void put_sample(uint8_t *plane, size_t i, int value) const;
    void chroma_in(const uint8_t *samples, int16_t PIXEL_YC::*component, hostsim::Image &image);
    void chroma_out(const hostsim::Image &image, int16_t PIXEL_YC::*component, uint8_t *samples);

    PictureFormat format_;
    std::vector<int16_t> luma_in_, chroma_in_;     // per code of the stream's depth
    std::vector<uint16_t> luma_out_, chroma_out_;  // per YC48 value, offset by 32768
    std::vector<int> chroma_row_;                  // per luma row
    std::vector<int> rows_served_;                 // per chroma row: luma rows it serves
    std::vector<int16_t> chroma_;                  // one chroma plane in YC48
    std::vector<int32_t> sums_;                    // per chroma sample, while averaging rows
};

}  // namespace cli
