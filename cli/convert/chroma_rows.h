// Which chroma row serves each luma row of a 4:2:0 picture.
//
// Progressive: chroma row r covers luma rows 2r and 2r + 1. Interlaced (It, Ib): the
// chroma rows alternate between the fields, so row r of field f = r mod 2 covers luma rows
// 4(r div 2) + f and 4(r div 2) + f + 2, both of that field; mixing the fields would smear
// one moment's colour over the other's.
//
// We take the chroma sample as centred between the two rows it covers (the MPEG-2/JPEG
// siting): the way in repeats it on both rows, the way out averages the two. Repeating is
// the exact inverse of averaging, so 8-bit video survives the round trip unchanged, which
// an interpolating upsampler could not promise. 4:2:2 and 4:4:4 need no vertical step.
#pragma once

#include <vector>

#include "cli/y4m/y4m_format.h"

namespace cli {

// For each luma row 0..height-1 the chroma row 0..chroma_height-1 that serves it. Every
// chroma row serves at least one luma row. When the picture height cuts the last pair of
// a field short, the odd row falls back to the nearest chroma row of its own field.
std::vector<int> chroma_row_of_luma_row(const PictureFormat &format);

}  // namespace cli
