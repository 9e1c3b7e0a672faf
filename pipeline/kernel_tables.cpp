#include "kernel_tables.h"

#include "base/sse_probe.h"
#include "dsp.h"

int sse_usable = 0;

LowpassKernel lowpass_kernels[14];
MotionKernel motion_kernels[2];
BlendKernel blend_kernels[6];
MotionOverlay motion_overlay;

namespace {

int installed_level = SIMD_LEVEL_MMX;

void fill_tables(int level) {
    VantrelDsp scalar, simd;
    dsp_init(&scalar, SIMD_LEVEL_SCALAR);
    dsp_init(&simd, level);
    for (int i = 0; i < LOWPASS_LENGTHS; ++i) {
        lowpass_kernels[i] = scalar.lowpass.filter[i];
        lowpass_kernels[LOWPASS_LENGTHS + i] = simd.lowpass.filter[i];
    }
    motion_kernels[0] = scalar.motion.detect;
    motion_kernels[1] = simd.motion.detect;
    const BlendDsp *halves[2] = {&scalar.blend, &simd.blend};
    for (int half = 0; half < 2; ++half) {
        blend_kernels[3 * half + 0] = halves[half]->single;
        blend_kernels[3 * half + 1] = halves[half]->min;
        blend_kernels[3 * half + 2] = halves[half]->max;
    }
    motion_overlay = simd.blend.overlay;
    installed_level = level;
}

// The tables hold the MMX kernels from the start, so that nothing runs through an empty slot
// before filter_init.
struct FillAtLoad {
    FillAtLoad() { fill_tables(SIMD_LEVEL_MMX); }
} fill_at_load;

}  // namespace

int simd_select(int level) {
    const int allowed = simd_level_detect();
    if (level > allowed)
        level = allowed;
    if (level < SIMD_LEVEL_MMX)
        level = SIMD_LEVEL_MMX;
    fill_tables(level);
    return level;
}

int simd_level(void) { return installed_level; }

void kernel_tables_init(void) {
    sse_usable = sse_probe();
    // The wider variants use XMM registers, which the SSE trial proved the system supports.
    simd_select(sse_usable ? simd_level_detect() : SIMD_LEVEL_MMX);
}
