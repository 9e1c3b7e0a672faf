// The row kernels built for AVX2: the same loops, vectorised 16 samples wide.
#include "row_kernels_body.h"

namespace cli {

const RowKernels *row_kernels_avx2() {
    static const RowKernels kernels = {"avx2",         luma_in_row, chroma_in_row, luma_out_row,
                                       chroma_out_row, widen_row,   interleave_row, split_row};
    return &kernels;
}

}  // namespace cli
