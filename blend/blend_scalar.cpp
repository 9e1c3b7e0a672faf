#include "blend.h"

void blend_single(PIXEL_YC *, const PIXEL_YC *, const int16_t *, const int16_t *, int, int, int) {}
void blend_min(PIXEL_YC *, const PIXEL_YC *, const int16_t *, const int16_t *, int, int, int) {}
void blend_max(PIXEL_YC *, const PIXEL_YC *, const int16_t *, const int16_t *, int, int, int) {}
