/*
 * Fills a filter instance's kernel tables: the requested level is clamped, a scalar and a SIMD DSP
 * context are built, and each kind's kernels are copied into the scalar half and then the SIMD
 * half.
 */
#include "kernel_tables.h"

#include "base/sse_probe.h"
#include "dsp.h"

int kernel_tables_fill(KernelTables *tables, int level) {
    const int allowed = simd_level_detect();
    if (level > allowed)
        level = allowed;
    // The floor comes after the cap, so MMX is filled even where detection allows less.
    if (level < SIMD_LEVEL_MMX)
        level = SIMD_LEVEL_MMX;
    VantrelDsp scalar, simd;
    dsp_init(&scalar, SIMD_LEVEL_SCALAR);
    dsp_init(&simd, level);
    for (int i = 0; i < LOWPASS_LENGTHS; ++i) {
        tables->lowpass_kernels[i] = scalar.lowpass.filter[i];
        tables->lowpass_kernels[LOWPASS_LENGTHS + i] = simd.lowpass.filter[i];
    }
    tables->motion_kernels[0] = scalar.motion.detect;
    tables->motion_kernels[1] = simd.motion.detect;
    const BlendDsp *halves[2] = {&scalar.blend, &simd.blend};
    for (int half = 0; half < 2; ++half) {
        // Each half holds single, min, max, so blend_index with next_frame, SIMD and max gives 3 +
        // 1 + 1 = 5, the SIMD max kernel.
        tables->blend_kernels[3 * half + 0] = halves[half]->single;
        tables->blend_kernels[3 * half + 1] = halves[half]->min;
        tables->blend_kernels[3 * half + 2] = halves[half]->max;
    }
    // The display has no scalar slot; it always comes from the SIMD context.
    tables->motion_overlay = simd.blend.overlay;
    tables->level = level;
    return level;
}

void kernel_tables_init(KernelTables *tables) {
    tables->sse_usable = sse_probe();
    // The wider variants use XMM registers, which the SSE trial proved the system supports.
    kernel_tables_fill(tables, tables->sse_usable ? simd_level_detect() : SIMD_LEVEL_MMX);
}
