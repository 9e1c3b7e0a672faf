// The colour loops built with AVX2: the same integer functions, vectorised by the compiler.
#include "host2/colour_body.h"

const ColourKernels *colour_kernels_avx2() {
    static const ColourKernels kernels = {"avx2", rgba_to_yc_body, yc_to_rgba_body};
    return &kernels;
}
