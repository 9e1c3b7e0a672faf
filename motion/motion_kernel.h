// Motion detection kernels: two images in, one MotionMap of weights 0..4096 out.
//
// Contract:
// - other, current: images of `rows` x `width` pixels, rows `stride` pixels apart; read only.
// - map: a motion-store buffer of 2*(rows + 1)*stride int16 values in two planes of rows + 1
//   rows each. Weight plane: rows 0..rows-1 hold W, row `rows` is a zero row. Difference
//   plane (starting (rows + 1)*stride values in): rows 0..rows-1 hold D, then a zero row.
// - D = largest per-component absolute difference; m = mean of the two largest D of the
//   five-point cross (zeros outside the picture), rounded up; W = min(4096, round(m*m*f)),
//   f = 64 / threshold^2. Weights are 0..4096; swapping other and current changes nothing.
// - Preconditions: rows >= 0, 1 <= width <= stride, 1 <= threshold <= 256; both images hold
//   rows*stride pixels; map holds 2*(rows + 1)*stride values, with no alignment required.
// - motion_detect: |difference| in 32 bits narrowed to int16 (32768..65535 turn negative),
//   f rounded to single, halves rounded up; identical results in every build. Reads the
//   first `width` pixels of each image row; writes columns 0..width-1 of both planes' rows
//   and of both zero rows, nothing else.
// - motion_detect_simd: differences saturate at 32767; f from the reciprocal estimate and
//   the curve in single precision rounded to nearest even, so a weight may differ from
//   motion_detect's by up to 2 (up to 1 below 2700) and is 4096 for m > 8*threshold.
//   When every row has room for whole groups and a spare column (stride > width and
//   stride >= G = 4*ceil(width/4)), it reads image columns 0..G-1 and writes difference
//   columns -1..G, weight columns 0..G-1 and the first G entries of both zero rows; the
//   weights in columns width..G-1 carry no meaning. Otherwise it reads and writes exactly
//   what motion_detect does. Either way it stays within the images and the map, and the
//   picture weights do not depend on the stride. Leaves the MMX state empty and the upper
//   halves of the 256-bit registers unused, so later x87 and SSE code runs at full speed.
// - The SIMD slot holds one of the variants below, the widest the processor offers. They
//   write the same entries with the same values for every input, so the register width never
//   shows in a map: the same saturating differences, rank and rounding average, the same
//   reciprocal-estimate factor and single-precision curve, the same conversion and pack.
#pragma once

#include <cstdint>

#include "base/pixel_yc.h"

typedef void (*MotionKernel)(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows,
                             int stride, int width, int threshold);

// The scalar kernel's weight factor, single(4096 / (8*threshold)^2), that is single(64 / threshold^2).
float motion_factor(int threshold);

void motion_detect(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows, int stride,
                   int width, int threshold);

// The register widths behind the SIMD slot (motion_detect_simd). Each runs only where the
// processor has its instruction set: SSE (on MMX registers), SSE2, AVX2.
void motion_detect_mmx(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows,
                       int stride, int width, int threshold);
void motion_detect_sse2(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows,
                        int stride, int width, int threshold);
void motion_detect_avx2(const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map, int rows,
                        int stride, int width, int threshold);
