/*
 * Gives the portable kernel table, and picks once between it and the AVX2 table, which is used
 * only when this build has one and the processor reports AVX2.
 */
#include "cli/convert/row_kernels.h"

#include "base/simd_level.h"
#include "cli/convert/row_kernels_body.h"

namespace cli {

const RowKernels &row_kernels_portable() {
    static const RowKernels kernels = {"portable",     luma_in_row, chroma_in_row,  luma_out_row,
                                       chroma_out_row, widen_row,   interleave_row, split_row};
    return kernels;
}

#if !defined(VANTREL_CLI_AVX2)
// Without an AVX2 build this returns null, so row_kernels() falls back to the portable table.
const RowKernels *row_kernels_avx2() { return nullptr; }
#endif

const RowKernels &row_kernels() {
    // A function-local static, so detection runs only on the first call and later calls reuse the
    // choice.
    static const RowKernels &chosen = row_kernels_avx2() && simd_level_detect() >= SIMD_LEVEL_AVX2
                                          ? *row_kernels_avx2()
                                          : row_kernels_portable();
    return chosen;
}

}  // namespace cli
