// Which register width the SIMD kernels run on: what the processor and the operating system
// support, decided once at start-up. Every width gives the same picture.
#pragma once

enum : int {
    SIMD_LEVEL_SCALAR = -1,  // the plain kernels only
    SIMD_LEVEL_MMX = 0,   // 64-bit MMX registers (with SSE on them where a slot needs it)
    SIMD_LEVEL_SSE2 = 1,  // 128-bit registers
    SIMD_LEVEL_AVX2 = 2,  // 256-bit registers
    SIMD_LEVEL_AVX512 = 3,  // AVX-512 F, BW, VL and VNNI: 32 registers, fused multiply-add; 64-bit only
    SIMD_LEVEL_COUNT = 4,
};

// "mmx", "sse2", "avx2" or "avx512": for test names, benchmark names and messages.
const char *simd_level_name(int level);

// The widest level this processor and operating system support (CPUID, XGETBV); 32-bit
// builds stop at AVX2.
int simd_level_detect(void);

// What simd_level_detect reads, and the decision it makes from it, apart for tests.
struct SimdFeatures {
    unsigned leaf1_ecx, leaf1_edx;  // CPUID leaf 1
    unsigned leaf7_ebx, leaf7_ecx;  // CPUID leaf 7, subleaf 0 (0 where the leaf is missing)
    unsigned long long xcr0;        // XGETBV 0 (0 without OSXSAVE)
};
int simd_level_decide(const SimdFeatures &features);
