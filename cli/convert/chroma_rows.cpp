#include "cli/convert/chroma_rows.h"

namespace cli {

std::vector<int> chroma_row_of_luma_row(const PictureFormat &format) {
    std::vector<int> rows((size_t)format.height);
    int chroma_rows = format.chroma_height();
    for (int y = 0; y < format.height; ++y) {
        int r = y;
        if (format.chroma == Chroma::C420) {
            if (format.interlaced) {
                r = 2 * (y / 4) + (y & 1);
                while (r >= chroma_rows)
                    r -= 2;
                if (r < 0)
                    r = chroma_rows - 1;
            } else {
                r = y / 2;
            }
        }
        rows[(size_t)y] = r;
    }
    return rows;
}

}  // namespace cli

namespace cli {

FieldNeighbours field_neighbours(const PictureFormat &format) {
    const std::vector<int> nearest = chroma_row_of_luma_row(format);
    const int chroma_rows = format.chroma_height();
    FieldNeighbours n;
    n.row.resize(nearest.size());
    n.weight.resize(nearest.size());
    for (size_t y = 0; y < nearest.size(); ++y) {
        // Weights by distance, samples of a field lying four luma rows apart: a top-field
        // sample sits half a row below its first luma row and one and a half above its
        // second; a bottom-field sample one and a half below its first, half above its second.
        const bool first = ((y >> 1) & 1) == 0, top = (y & 1) == 0;
        const int other = nearest[y] + (first ? -2 : 2);
        const int weight = first ? (top ? 1 : 3) : (top ? 3 : 1);
        const bool exists = other >= 0 && other < chroma_rows;
        n.row[y] = exists ? other : nearest[y];
        n.weight[y] = exists ? weight : 0;
    }
    return n;
}

}  // namespace cli
