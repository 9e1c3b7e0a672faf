// The low-pass family's kernels of one register width, and the init that wires them in: the
// scalar kernels first, then each level up to the one asked for replaces them.
#pragma once

#include "lowpass.h"

// Filter lengths per level: 3, 5, ..., 15 taps.
enum : int { LOWPASS_LENGTHS = 7 };

struct LowpassDsp {
    LowpassKernel filter[LOWPASS_LENGTHS];  // 3, 5, ..., 15 taps
};

// `level`: SIMD_LEVEL_SCALAR for the plain kernels, else the SIMD level (taken as given: the
// caller makes sure the processor has it).
void lowpass_dsp_init(LowpassDsp *dsp, int level);
