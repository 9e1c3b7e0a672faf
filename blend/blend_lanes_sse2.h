// Loads of 128-bit words and of eight or four weights at a time, for the 128-bit blend steps
// and the motion display. Everything sits in an unnamed namespace, so each file keeps the
// copy built with its own flags.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "blend_pixel.h"

namespace {

inline __m128i load_128(const int16_t *p) { return _mm_loadu_si128((const __m128i *)p); }
inline void store_128(int16_t *p, __m128i v) { _mm_storeu_si128((__m128i *)p, v); }

// Weight sources, eight or four lanes at a time (signed min/max, as the scalar kernels
// compare); `at` is the one-pixel source of the scalar finish.
struct LanesSingle : WeightSingle {
    static __m128i load8(const int16_t *map_a, const int16_t *, intptr_t i) { return load_128(map_a + i); }
    static __m128i load4(const int16_t *map_a, const int16_t *, intptr_t i) {
        return _mm_loadl_epi64((const __m128i *)(map_a + i));
    }
};
struct LanesMin : WeightMin {
    static __m128i load8(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return _mm_min_epi16(load_128(map_a + i), load_128(map_b + i));
    }
    static __m128i load4(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return _mm_min_epi16(_mm_loadl_epi64((const __m128i *)(map_a + i)), _mm_loadl_epi64((const __m128i *)(map_b + i)));
    }
};
struct LanesMax : WeightMax {
    static __m128i load8(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return _mm_max_epi16(load_128(map_a + i), load_128(map_b + i));
    }
    static __m128i load4(const int16_t *map_a, const int16_t *map_b, intptr_t i) {
        return _mm_max_epi16(_mm_loadl_epi64((const __m128i *)(map_a + i)), _mm_loadl_epi64((const __m128i *)(map_b + i)));
    }
};

}  // namespace
