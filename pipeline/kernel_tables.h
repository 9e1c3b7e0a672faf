// The three kernel tables. Each is a scalar half followed by a SIMD half of the same shape,
// so adding the half's size times a 0-or-1 flag moves an index to the SIMD kernel of the
// same kind. simd_select fills them from the DSP contexts (dsp.h), once at start-up; until
// then the SIMD halves hold the MMX kernels.
#pragma once

#include "blend/blend.h"
#include "blend/motion_overlay.h"
#include "lowpass/lowpass.h"
#include "motion/motion_kernel.h"

extern LowpassKernel lowpass_kernels[14];
extern MotionKernel motion_kernels[2];
extern BlendKernel blend_kernels[6];
// The motion display of the installed level (scalar until simd_select runs).
extern MotionOverlay motion_overlay;

// Set once by filter_init from sse_probe; gates the kernels that need SSE.
extern int sse_usable;

// The start-up choice, run once by filter_init: sets sse_usable from sse_probe and installs
// the widest level the processor and the system support.
void kernel_tables_init(void);

// Fills the tables' SIMD halves and motion_overlay with the kernels of `level`, capped at
// what simd_level_detect allows; returns the level installed. filter_init calls it with the
// detected level; tests and benchmarks call it with a lower one to exercise or time a
// narrower variant. Not thread-safe: call it between frames.
int simd_select(int level);

// The level installed by the last simd_select (SIMD_LEVEL_MMX before any).
int simd_level(void);

// Index formulas. The editor keeps sliders within their ranges and check boxes at 0 or 1;
// the values are normalised all the same, so that no setting can index past a table.
inline int setting_flag(int check_value) { return check_value != 0; }
inline int lowpass_index(int check_simd, int track_tap) {
    int tap = track_tap < 0 ? 0 : (track_tap > 6 ? 6 : track_tap);
    return 7 * setting_flag(check_simd) + tap;
}
inline int motion_index(int check_simd) { return sse_usable & setting_flag(check_simd); }
inline int blend_index(int check_simd, int check_next_frame, int check_max) {
    if (check_next_frame)
        return 3 * (sse_usable & setting_flag(check_simd)) + setting_flag(check_max) + 1;
    return 3 * setting_flag(check_simd);
}
