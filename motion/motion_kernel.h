// Motion detection kernels: two images in, one MotionMap of weights 0..4096 out.
//
// Contract:
// - other, current: images of `rows` x `width` pixels, rows `stride` pixels apart; read only.
// - map: a motion-store buffer of 2*(rows + 1)*stride int16 values in two planes of rows + 1
//   rows each. Weight plane: rows 0..rows-1 hold W, row `rows` is a zero row. Difference
//   plane (starting (rows + 1)*stride values in): rows 0..rows-1 hold D, then a zero row.
// - D = largest per-component absolute difference; m = mean of the two largest D of the
//   five-point cross, rounded up; W = min(4096, round(m*m*f)), f = 64 / threshold^2.
// - Preconditions: rows >= 0, 1 <= width <= stride, 1 <= threshold <= 256.
// - The scalar kernel writes columns 0..width-1 of both planes and both zero rows only.
//   The SSE kernel also writes up to G = 4*ceil(width/4) columns but never outside `map`
//   and never reads outside the images, whatever the stride.
// - The result does not change when other and current are swapped.
#pragma once

#include <cstdint>

#include "../pipeline/pixel_yc.h"

typedef void (*MotionKernel)(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows,
                             int stride, int width, int threshold);

// The scalar kernel's weight factor, single(4096 / (8*threshold)^2), that is single(64 / threshold^2).
float motion_factor(int threshold);

void motion_detect(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows, int stride,
                   int width, int threshold);
void motion_detect_simd(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows,
                        int stride, int width, int threshold);
