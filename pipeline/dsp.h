// The kernels of one register width, a context of pointers per family. dsp_init is the one
// place a kernel is wired in: the scalar kernels first, then each level up to the one asked
// for replaces what it does faster. The kernel tables are filled from two contexts (the
// scalar one and the installed level's); tests and benchmarks take a context per level.
#pragma once

#include "base/simd_level.h"
#include "base/settings.h"
#include "blend/blend.h"
#include "blend/motion_overlay.h"
#include "lowpass/lowpass.h"
#include "motion/motion_kernel.h"

struct LowpassDsp {
    LowpassKernel filter[LOWPASS_LENGTHS];  // 3, 5, ..., 15 taps
};

struct MotionDsp {
    MotionKernel detect;
};

struct BlendDsp {
    BlendKernel single, min, max;
    MotionOverlay overlay;  // the motion display, which has no table slot
};

struct VantrelDsp {
    LowpassDsp lowpass;
    MotionDsp motion;
    BlendDsp blend;
};

// Fills every pointer of `dsp` with the kernels of `level` (SIMD_LEVEL_SCALAR: the plain
// kernels). The level is taken as given: the caller makes sure the processor has it.
void dsp_init(VantrelDsp *dsp, int level);
