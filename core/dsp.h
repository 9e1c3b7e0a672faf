// The kernels of one register width, a context of pointers per family, each filled by its
// family's init beside its kernels (lowpass_dsp.h, motion_dsp.h, blend_dsp.h). The kernel
// tables are filled from two contexts (the scalar one and the installed level's); tests and
// benchmarks take a context per level.
#pragma once

#include "base/simd_level.h"
#include "blend/blend_dsp.h"
#include "lowpass/lowpass_dsp.h"
#include "motion/motion_dsp.h"

struct VantrelDsp {
    LowpassDsp lowpass;
    MotionDsp motion;
    BlendDsp blend;
};

// Fills every pointer of `dsp` with the kernels of `level` (SIMD_LEVEL_SCALAR: the plain
// kernels). The level is taken as given: the caller makes sure the processor has it.
void dsp_init(VantrelDsp *dsp, int level);
