// The blend family's kernels of one register width (with the motion display, which shares
// their maps), and the init that wires them in: the scalar kernels first, then each level up
// to the one asked for replaces what it does faster.
#pragma once

#include "blend.h"
#include "motion_overlay.h"

struct BlendDsp {
    BlendKernel single, min, max;
    MotionOverlay overlay;  // the motion display, which has no table slot
};

// `level`: SIMD_LEVEL_SCALAR for the plain kernels, else the SIMD level (taken as given).
void blend_dsp_init(BlendDsp *dsp, int level);
