#include "motion_kernel.h"

// Placeholder SIMD slot: the scalar kernel.
void motion_detect_simd(const PIXEL_YC *o, const PIXEL_YC *c, int16_t *m, int r, int st, int w, int t) { motion_detect(o, c, m, r, st, w, t); }
