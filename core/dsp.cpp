/*
 * Fills each of the context's three kernel families for one level.
 */
#include "dsp.h"

void dsp_init(VantrelDsp *dsp, int level) {
    lowpass_dsp_init(&dsp->lowpass, level);
    motion_dsp_init(&dsp->motion, level);
    blend_dsp_init(&dsp->blend, level);
}
