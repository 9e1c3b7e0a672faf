// The register widths behind the SIMD low-pass slots: one table of the seven lengths
// (3 to 15 taps) per width, each giving the same image for every input. lowpass_select.cpp
// installs one table; the _simd slots call through it.
#pragma once

#include "lowpass.h"

extern const LowpassKernel lowpass_mmx_kernels[7];   // 64-bit MMX registers, the floor
extern const LowpassKernel lowpass_sse2_kernels[7];  // 128-bit registers
extern const LowpassKernel lowpass_avx2_kernels[7];  // 256-bit registers
extern const LowpassKernel lowpass_avx512_kernels[7];  // 512-bit registers
