// Row kernels of the frame conversion: one row of samples at a time between the stream's
// planes and the editor's YC48 pixels, by the formulas of sample_formulas.h.
//
// Counts are in elements. Samples of 8-bit streams are bytes; deeper samples are 16-bit
// words, little endian, with no alignment required. A kernel reads and writes exactly the
// elements its counts name, nothing past them, and no destination may overlap a source.
// Every variant gives the same values bit for bit; they differ only in the instruction set
// they were built for.
#pragma once

#include <cstdint>

namespace cli {

struct RowKernels {
    const char *name;
    // n samples of a stream of `bits` (8..16) bits to YC48 values. Deeper samples above the
    // depth's largest code are taken as that code.
    void (*luma_in)(const uint8_t *src, int16_t *dst, int n, int bits);
    void (*chroma_in)(const uint8_t *src, int16_t *dst, int n, int bits);
    // n YC48 values to samples of `bits` bits, saturated to the depth's codes.
    void (*luma_out)(const int16_t *src, uint8_t *dst, int n, int bits);
    void (*chroma_out)(const int16_t *src, uint8_t *dst, int n, int bits);
    // A half-width chroma row ((w + 1) / 2 values) to w values: the even pixel takes its
    // sample, an odd pixel the floor of the mean of its even neighbours, a last odd pixel
    // its left neighbour.
    void (*widen)(const int16_t *half, int16_t *dst, int w);
    // Y, Cb and Cr rows of n values to n pixels of three values (Y, Cb, Cr) each.
    void (*interleave)(const int16_t *y, const int16_t *cb, const int16_t *cr, int16_t *yc, int n);
    // n pixels back to a Y row of n values and Cb, Cr rows of every pixel's chroma (`half`
    // false: n values) or every even pixel's (`half` true: (n + 1) / 2 values).
    void (*split)(const int16_t *yc, int16_t *y, int16_t *cb, int16_t *cr, int n, bool half);
};

// The plain build, for any processor.
const RowKernels &row_kernels_portable();
// Built for AVX2, or null where this build has no such variant.
const RowKernels *row_kernels_avx2();
// The widest variant this processor and operating system run, chosen on first use.
const RowKernels &row_kernels();

}  // namespace cli
