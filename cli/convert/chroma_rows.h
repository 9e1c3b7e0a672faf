// Which chroma rows serve each luma row of a 4:2:0 picture.
//
// Progressive: chroma row r covers luma rows 2r and 2r + 1, and is taken as centred between
// them; the way in repeats it on both rows, the way out averages the two. Repeating is the
// exact inverse of averaging, so 8-bit video survives the round trip unchanged.
//
// Interlaced (It, Ib): the chroma rows alternate between the fields, row r of field
// f = r mod 2 covering luma rows 4(r div 2) + f and 4(r div 2) + f + 2, both of that field.
// Each field's samples sit a quarter of the way down (top field) or three quarters (bottom
// field) between the field's two rows, so that both fields' rows fall at luma row 2r + 1/2,
// as a progressive picture's do (the MPEG-2 siting). The way in takes each luma row's colour
// from its own field only, never mixing one moment's colour into the other's, and at its
// own height: the field's two nearest rows weighed 7:1 or 5:3. Repeating a field row on
// both its luma rows instead would put the colour up to one and a half rows off; once the
// filter mixes the fields, those offsets alternate from row to row, which shows as combing
// of the colour.
// 4:2:2 and 4:4:4 need no vertical step.
#pragma once

#include <vector>

#include "cli/y4m/y4m_format.h"

namespace cli {

// For each luma row 0..height-1 the chroma row 0..chroma_height-1 that serves it: the one
// whose luma rows it is (interlaced: the nearest of its field). Every chroma row serves at
// least one luma row. When the picture height cuts the last pair of a field short, the odd
// row falls back to the nearest chroma row of its own field.
std::vector<int> chroma_row_of_luma_row(const PictureFormat &format);

// Interlaced 4:2:0: for each luma row, the second chroma row of its field that its colour is
// interpolated from (the nearest one itself where the field has no other on that side) and
// that row's weight in eighths.
struct FieldNeighbours {
    std::vector<int> row;
    std::vector<int> weight;
};
FieldNeighbours field_neighbours(const PictureFormat &format);

}  // namespace cli
