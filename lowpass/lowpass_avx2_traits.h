// Sixteen values in a 256-bit register: the group arithmetic of lowpass_group.h four groups
// at a time. Unpack and pack both work within each 128-bit half, so the values come out in
// the order they went in. Included by the AVX2 and AVX-512 files, each its own copy (unnamed
// namespace).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace {

struct Avx2 {
    typedef __m256i Reg;
    static constexpr int LANES = 16;
    static Reg load(const int16_t *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static void store(int16_t *p, Reg v) { _mm256_storeu_si256((__m256i *)p, v); }
    static void prefetch(const int16_t *p) { _mm_prefetch((const char *)p, _MM_HINT_T0); }
    static Reg adds16(Reg a, Reg b) { return _mm256_adds_epi16(a, b); }
    static Reg madd(Reg a, Reg b) { return _mm256_madd_epi16(a, b); }
    static Reg madd_add(Reg acc, Reg a, Reg b) { return _mm256_add_epi32(acc, _mm256_madd_epi16(a, b)); }
    static Reg unpacklo16(Reg a, Reg b) { return _mm256_unpacklo_epi16(a, b); }
    static Reg unpackhi16(Reg a, Reg b) { return _mm256_unpackhi_epi16(a, b); }
    static Reg packs32(Reg a, Reg b) { return _mm256_packs_epi32(a, b); }
    static Reg slli16_1(Reg a) { return _mm256_slli_epi16(a, 1); }
    static Reg srai16_2(Reg a) { return _mm256_srai_epi16(a, 2); }
    static Reg srai32_15(Reg a) { return _mm256_srai_epi32(a, 15); }
    static Reg set1_16(short v) { return _mm256_set1_epi16(v); }
    static Reg set1_32(int v) { return _mm256_set1_epi32(v); }
    static Reg zero() { return _mm256_setzero_si256(); }
};

}  // namespace
