// Which register width the SIMD kernels run on. The SIMD half of each kernel table keeps its
// meaning; behind each slot the widest variant the processor and the operating system support
// is installed once, at start-up, and every variant gives the same picture.
#pragma once

enum : int {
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

// Installs the variants of `level`, capped at what simd_level_detect allows; returns the level
// installed. filter_init calls it with the detected level; tests and benchmarks call it with
// a lower one to exercise or time a narrower variant. Not thread-safe: call it between frames.
int simd_select(int level);

// The level installed by the last simd_select (SIMD_LEVEL_MMX before any).
int simd_level(void);

// Each kernel family installs its own variants.
void lowpass_simd_select(int level);
void motion_simd_select(int level);
void blend_simd_select(int level);
