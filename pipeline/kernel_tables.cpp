#include "kernel_tables.h"

int sse_usable = 0;

LowpassKernel const lowpass_kernels[14] = {
    lowpass3,      lowpass5,      lowpass7,       lowpass9,       lowpass11,
    lowpass13,     lowpass15,     lowpass3_simd,  lowpass5_simd,  lowpass7_simd,
    lowpass9_simd, lowpass11_simd, lowpass13_simd, lowpass15_simd,
};

MotionKernel const motion_kernels[2] = {
    motion_detect,
    motion_detect_simd,
};

BlendKernel const blend_kernels[6] = {
    blend_single, blend_min, blend_max, blend_single_simd, blend_min_simd, blend_max_simd,
};
