// The register width chosen from the processor's feature bits and the operating system's
// saved register state: a feature the processor has but the system does not save must not
// be used, and every level needs all of the features its variants execute.
#include <gtest/gtest.h>

#include "core/kernel_tables.h"
#include "base/simd_level.h"
#include "core/kernel_tables.h"

namespace {

constexpr unsigned SSE2 = 1u << 26;                      // leaf 1 edx
constexpr unsigned OSXSAVE = 1u << 27, AVX = 1u << 28;   // leaf 1 ecx
constexpr unsigned AVX2 = 1u << 5, AVX512F = 1u << 16;   // leaf 7 ebx
constexpr unsigned AVX512BW = 1u << 30, AVX512VL = 1u << 31;
constexpr unsigned VNNI = 1u << 11;                      // leaf 7 ecx
constexpr unsigned long long XMM_YMM = 0x7, ZMM = 0xe0;  // xcr0: x87|SSE|AVX, opmask|ZMM_Hi256|Hi16_ZMM

constexpr unsigned ALL512 = AVX2 | AVX512F | AVX512BW | AVX512VL;

struct Case {
    const char *name;
    SimdFeatures features;
    int level;
};

const Case CASES[] = {
    {"nothing", {0, 0, 0, 0, 0}, SIMD_LEVEL_MMX},
    {"sse2 only", {0, SSE2, 0, 0, 0}, SIMD_LEVEL_SSE2},
    {"avx2 bits without sse2", {OSXSAVE | AVX, 0, AVX2, 0, XMM_YMM}, SIMD_LEVEL_MMX},
    {"avx2, system saves ymm", {OSXSAVE | AVX, SSE2, AVX2, 0, XMM_YMM}, SIMD_LEVEL_AVX2},
    {"avx2, system saves xmm only", {OSXSAVE | AVX, SSE2, AVX2, 0, 0x3}, SIMD_LEVEL_SSE2},
    {"avx2 without osxsave", {AVX, SSE2, AVX2, 0, XMM_YMM}, SIMD_LEVEL_SSE2},
    {"avx without avx2", {OSXSAVE | AVX, SSE2, 0, 0, XMM_YMM}, SIMD_LEVEL_SSE2},
    {"avx-512 complete", {OSXSAVE | AVX, SSE2, ALL512, VNNI, XMM_YMM | ZMM}, SIMD_LEVEL_AVX512},
    {"avx-512 without vnni", {OSXSAVE | AVX, SSE2, ALL512, 0, XMM_YMM | ZMM}, SIMD_LEVEL_AVX2},
    {"avx-512 without vl", {OSXSAVE | AVX, SSE2, ALL512 & ~AVX512VL, VNNI, XMM_YMM | ZMM}, SIMD_LEVEL_AVX2},
    {"avx-512 without bw", {OSXSAVE | AVX, SSE2, ALL512 & ~AVX512BW, VNNI, XMM_YMM | ZMM}, SIMD_LEVEL_AVX2},
    {"avx-512, system saves no zmm", {OSXSAVE | AVX, SSE2, ALL512, VNNI, XMM_YMM}, SIMD_LEVEL_AVX2},
    {"avx-512, system saves zmm0-15 only", {OSXSAVE | AVX, SSE2, ALL512, VNNI, XMM_YMM | 0x60}, SIMD_LEVEL_AVX2},
    {"avx-512 bits without avx2", {OSXSAVE | AVX, SSE2, ALL512 & ~AVX2, VNNI, XMM_YMM | ZMM}, SIMD_LEVEL_SSE2},
};

TEST(SimdLevel, DecidesFromFeaturesAndSavedState) {
    for (const Case &c : CASES)
        EXPECT_EQ(simd_level_decide(c.features), c.level) << c.name;
}

TEST(SimdLevel, SelectionIsCappedAtWhatThisMachineHas) {
    KernelTables tables{};
    const int widest = simd_level_detect();
    EXPECT_EQ(kernel_tables_fill(&tables, SIMD_LEVEL_COUNT + 5), widest);
    EXPECT_EQ(tables.level, widest);
    EXPECT_EQ(kernel_tables_fill(&tables, -3), SIMD_LEVEL_MMX);
    EXPECT_EQ(tables.level, SIMD_LEVEL_MMX);
}

}  // namespace
