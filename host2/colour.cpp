/*
 * Builds the portable colour kernels from the shared loop bodies, and picks the AVX2 set instead
 * when this build has one and the processor reports AVX2.
 */
#include "host2/colour.h"

#include "base/simd_level.h"
#include "host2/colour_body.h"

const ColourKernels &colour_kernels_portable() {
    static const ColourKernels kernels = {"portable", rgba_to_yc_body, yc_to_rgba_body};
    return kernels;
}

const ColourKernels &colour_kernels() {
    // The choice is made once, on the first call, and every later call returns that same set.
    static const ColourKernels &chosen = [] () -> const ColourKernels & {
        const ColourKernels *avx2 = colour_kernels_avx2();
        if (avx2 && simd_level_detect() >= SIMD_LEVEL_AVX2)
            return *avx2;
        return colour_kernels_portable();
    }();
    return chosen;
}
