#include "motion_kernel.h"

void motion_detect(const PIXEL_YC *, const PIXEL_YC *, int16_t *, int, int, int, int) {}
