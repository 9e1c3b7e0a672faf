// The motion family's kernel of one register width, and the init that wires it in: the
// scalar kernel first, then each level up to the one asked for replaces it.
#pragma once

#include "motion_kernel.h"

struct MotionDsp {
    MotionKernel detect;
};

// `level`: SIMD_LEVEL_SCALAR for the plain kernel, else the SIMD level (taken as given).
void motion_dsp_init(MotionDsp *dsp, int level);
