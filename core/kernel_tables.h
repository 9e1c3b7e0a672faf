// The three kernel tables of one filter instance. Each is a scalar half followed by a SIMD
// half of the same shape, so adding the half's size times a 0-or-1 flag moves an index to the
// SIMD kernel of the same kind. kernel_tables_fill fills them from the DSP contexts (dsp.h).
#pragma once

#include "blend/blend.h"
#include "blend/motion_overlay.h"
#include "lowpass/lowpass.h"
#include "motion/motion_kernel.h"

struct KernelTables {
    LowpassKernel lowpass_kernels[14];
    MotionKernel motion_kernels[2];
    BlendKernel blend_kernels[6];
    MotionOverlay motion_overlay;  // the motion display of the installed level
    int sse_usable;                // 0 or 1: gates the kernels that need SSE
    int level;                     // the level the SIMD halves hold
};

// Fills the tables' scalar halves, and their SIMD halves and the display with the kernels of
// `level`, capped at what simd_level_detect allows and at least MMX; returns the level
// filled. sse_usable is left as it is.
int kernel_tables_fill(KernelTables *tables, int level);

// The start-up choice: sets sse_usable from sse_probe and fills the widest level the
// processor and the system support.
void kernel_tables_init(KernelTables *tables);

// Index formulas: a half's size times a 0-or-1 flag, plus the slot within the half. Values
// are normalised, so that no setting can index past a table.
inline int setting_flag(int check_value) { return check_value != 0; }
// `tap_slot` 0..6 stands for 3..15 taps (filter_settings.h: taps_slot).
inline int lowpass_index(int check_simd, int tap_slot) {
    int tap = tap_slot < 0 ? 0 : (tap_slot > 6 ? 6 : tap_slot);
    return 7 * setting_flag(check_simd) + tap;
}
inline int motion_index(int sse_usable, int check_simd) { return sse_usable & setting_flag(check_simd); }
inline int blend_index(int sse_usable, int check_simd, int check_next_frame, int check_max) {
    if (check_next_frame)
        return 3 * (sse_usable & setting_flag(check_simd)) + setting_flag(check_max) + 1;
    return 3 * setting_flag(check_simd);
}
