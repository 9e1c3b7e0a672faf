// Between the 64-bit editor's RGBA pictures and the filter's YC48 (PIXEL_YC), by BT.601 with
// full-range RGB: black is y 0, white y 4096, and the colour differences span -2048..2048.
//
//   y  = ( 314754 R + 617928 G + 120006 B + 32768) >> 16     0.299 R + 0.587 G + 0.114 B
//   cb = (-177626 R - 348718 G + 526344 B + 32768) >> 16     (B - Y') / 1.772
//   cr = ( 526344 R - 440747 G -  85597 B + 32768) >> 16     (R - Y') / 1.402
//     (each coefficient is the BT.601 one times 4096 / 255, in Q16)
//   R = clamp((4080 y + 5720 cr + 32768) >> 16)              Y' + 1.402 Cr
//   G = clamp((4080 y - 1404 cb - 2914 cr + 32768) >> 16)    Y' - 0.344136 Cb - 0.714136 Cr
//   B = clamp((4080 y + 7230 cb + 32768) >> 16)              Y' + 1.772 Cb
//     (times 255 / 4096 in Q16; clamp to 0..255; >> floors)
//
// YC48 carries about sixteen steps per 8-bit code, so the pair round-trips every 8-bit colour
// exactly (a test runs all 2^24): a pixel the filter leaves unchanged gets its own bytes back.
// The way back also takes those bytes outright wherever the filtered pixel equals the input,
// and alpha is never converted: it is copied from the input.
#pragma once

#include "base/pixel_yc.h"
#include "host2/filter2_abi.h"

struct ColourKernels {
    const char *name;
    // n pixels of RGBA to YC48; alpha is not looked at.
    void (*rgba_to_yc)(const PIXEL_RGBA *src, PIXEL_YC *dst, int n);
    // n filtered pixels back into `rgba`, which holds the input picture on entry: a pixel
    // whose `filtered` value equals its `input` value keeps its four bytes; any other gets
    // the converted colour and keeps its alpha.
    void (*yc_to_rgba)(const PIXEL_YC *filtered, const PIXEL_YC *input, PIXEL_RGBA *rgba, int n);
};

// The plain build, for any x86-64 processor.
const ColourKernels &colour_kernels_portable();
// Built for AVX2, or null where this build has none.
const ColourKernels *colour_kernels_avx2();
// The widest variant this processor and system run.
const ColourKernels &colour_kernels();
