/*
 * Wraps the CPUID and XGETBV queries that tell whether the upper halves of the 256-bit registers
 * are in use, and the VZEROUPPER that clears them.
 */
#include "vector_state.h"

#include <cpuid.h>
#include <immintrin.h>

namespace testsupport {

bool register_use_readable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 1 ECX bit 27 (OSXSAVE) must be set, and leaf 0Dh must exist, before subleaf 1 is read.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 27)) || __get_cpuid_max(0, nullptr) < 0xD)
        return false;
    __cpuid_count(0xD, 1, eax, ebx, ecx, edx);
    return eax & (1u << 2);
}

bool upper_halves_in_use() {
    unsigned eax = 0, edx = 0;
    __asm__ __volatile__(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(1));
    return eax & (1u << 2);
}

__attribute__((target("avx"))) void clear_upper_halves() { _mm256_zeroupper(); }

}  // namespace testsupport
