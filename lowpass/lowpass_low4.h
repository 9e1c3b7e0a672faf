// Four values in the low half of a 128-bit register, loaded and stored with 8-byte moves: the
// groups of a row left over after the last whole wide register. Every operation leaves the
// low four lanes exactly as the 64-bit registers compute them; the high half is never stored.
// Included by the SSE2 and AVX2 files, each its own copy (unnamed namespace).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace {

struct Low4 {
    typedef __m128i Reg;
    static constexpr int LANES = 4;
    static Reg load(const int16_t *p) { return _mm_loadl_epi64((const __m128i *)p); }
    static void store(int16_t *p, Reg v) { _mm_storel_epi64((__m128i *)p, v); }
    static void prefetch(const int16_t *p) { _mm_prefetch((const char *)p, _MM_HINT_T0); }
    static Reg adds16(Reg a, Reg b) { return _mm_adds_epi16(a, b); }
    static Reg madd(Reg a, Reg b) { return _mm_madd_epi16(a, b); }
    static Reg madd_add(Reg acc, Reg a, Reg b) { return _mm_add_epi32(acc, _mm_madd_epi16(a, b)); }
    static Reg unpacklo16(Reg a, Reg b) { return _mm_unpacklo_epi16(a, b); }
    static Reg unpackhi16(Reg a, Reg b) { return _mm_unpackhi_epi16(a, b); }
    static Reg packs32(Reg a, Reg b) { return _mm_packs_epi32(a, b); }
    static Reg slli16_1(Reg a) { return _mm_slli_epi16(a, 1); }
    static Reg srai16_2(Reg a) { return _mm_srai_epi16(a, 2); }
    static Reg srai32_15(Reg a) { return _mm_srai_epi32(a, 15); }
    static Reg set1_16(short v) { return _mm_set1_epi16(v); }
    static Reg set1_32(int v) { return _mm_set1_epi32(v); }
    static Reg zero() { return _mm_setzero_si128(); }
};

}  // namespace
