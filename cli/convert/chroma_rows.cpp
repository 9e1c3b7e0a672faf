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
