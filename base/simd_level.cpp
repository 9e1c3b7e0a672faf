#include "simd_level.h"

#include <cpuid.h>

namespace {

// XGETBV(0): which register states the operating system saves on a context switch.
unsigned long long read_xcr0(void) {
    unsigned int eax = 0, edx = 0;
    __asm__ __volatile__(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
    return ((unsigned long long)edx << 32) | eax;
}

}  // namespace

int simd_level_decide(const SimdFeatures &f) {
    if (!(f.leaf1_edx & (1u << 26)))  // SSE2
        return SIMD_LEVEL_MMX;
    const bool osxsave = f.leaf1_ecx & (1u << 27), avx = f.leaf1_ecx & (1u << 28);
    if (!osxsave || !avx || (f.xcr0 & 0x6) != 0x6)  // XMM and YMM state saved
        return SIMD_LEVEL_SSE2;
    if (!(f.leaf7_ebx & (1u << 5)))  // AVX2
        return SIMD_LEVEL_SSE2;
    const bool avx512f = f.leaf7_ebx & (1u << 16), avx512bw = f.leaf7_ebx & (1u << 30);
    const bool avx512vl = f.leaf7_ebx & (1u << 31), vnni = f.leaf7_ecx & (1u << 11);
    // Opmask, upper halves of ZMM0-15 and ZMM16-31: the operating system must save all three.
    if (!avx512f || !avx512bw || !avx512vl || !vnni || (f.xcr0 & 0xe6) != 0xe6)
        return SIMD_LEVEL_AVX2;
    return SIMD_LEVEL_AVX512;
}

int simd_level_detect(void) {
    SimdFeatures f = {0, 0, 0, 0, 0};
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return SIMD_LEVEL_MMX;
    f.leaf1_ecx = ecx;
    f.leaf1_edx = edx;
    if (ecx & (1u << 27))  // XGETBV exists only with OSXSAVE
        f.xcr0 = read_xcr0();
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        f.leaf7_ebx = ebx;
        f.leaf7_ecx = ecx;
    }
    const int level = simd_level_decide(f);
#if !defined(__x86_64__)
    // 32-bit code has eight vector registers: the AVX-512 level gains by holding a window of
    // rows in thirty-two, and with eight it would only move loads onto the stack.
    if (level > SIMD_LEVEL_AVX2)
        return SIMD_LEVEL_AVX2;
#endif
    return level;
}

const char *simd_level_name(int level) {
    static const char *const names[SIMD_LEVEL_COUNT] = {"mmx", "sse2", "avx2", "avx512"};
    return level >= 0 && level < SIMD_LEVEL_COUNT ? names[level] : "unknown";
}
