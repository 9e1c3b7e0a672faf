// The three kernel tables. Each is a scalar half followed by a SIMD half of the same shape,
// so adding the half's size times a 0-or-1 flag moves an index to the SIMD kernel of the
// same kind. These tables are the only place a kernel is wired in.
#pragma once

#include "../blend/blend.h"
#include "../lowpass/lowpass.h"
#include "../motion/motion_kernel.h"

extern LowpassKernel const lowpass_kernels[14];
extern MotionKernel const motion_kernels[2];
extern BlendKernel const blend_kernels[6];

// Set once by filter_init from sse_probe; gates the kernels that need SSE.
extern int sse_usable;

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
