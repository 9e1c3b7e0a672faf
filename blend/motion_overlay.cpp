#include "motion_overlay.h"

void motion_overlay(PIXEL_YC *, const int16_t *, const int16_t *, int, int, int, int) {}
