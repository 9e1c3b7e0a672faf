// The row kernels' loops, written for the compiler's vectoriser: included once by each file
// that builds a variant (row_kernels.cpp, row_kernels_avx2.cpp) with that file's own
// instruction-set flags. Everything here has internal linkage, so that no copy built with
// wider flags can stand in for the portable one.
#pragma once

#include <cstdint>
#include <cstring>

#include "cli/convert/row_kernels.h"
#include "cli/convert/sample_formulas.h"

namespace cli {
namespace {

inline int load_word(const uint8_t *src, int i) {
    uint16_t v;
    std::memcpy(&v, src + 2 * (size_t)i, 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = (uint16_t)(v >> 8 | v << 8);
#endif
    return v;
}

inline void store_word(uint8_t *dst, int i, int value) {
    uint16_t v = (uint16_t)value;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = (uint16_t)(v >> 8 | v << 8);
#endif
    std::memcpy(dst + 2 * (size_t)i, &v, 2);
}

inline void luma_in_row(const uint8_t *__restrict src, int16_t *__restrict dst, int n, int bits) {
    if (bits == 8) {
        for (int i = 0; i < n; ++i)
            dst[i] = luma8_to_yc(src[i]);
        return;
    }
    const int max = (1 << bits) - 1;
    for (int i = 0; i < n; ++i) {
        int v = load_word(src, i);
        dst[i] = luma16_to_yc(depth_to_16(v > max ? max : v, bits));
    }
}

inline void chroma_in_row(const uint8_t *__restrict src, int16_t *__restrict dst, int n, int bits) {
    if (bits == 8) {
        for (int i = 0; i < n; ++i)
            dst[i] = chroma8_to_yc(src[i]);
        return;
    }
    const int max = (1 << bits) - 1;
    for (int i = 0; i < n; ++i) {
        int v = load_word(src, i);
        dst[i] = chroma16_to_yc(depth_to_16(v > max ? max : v, bits));
    }
}

inline void luma_out_row(const int16_t *__restrict src, uint8_t *__restrict dst, int n, int bits) {
    if (bits == 8) {
        for (int i = 0; i < n; ++i)
            dst[i] = (uint8_t)yc_to_luma8(src[i]);
        return;
    }
    for (int i = 0; i < n; ++i)
        store_word(dst, i, depth_from_16(yc_to_luma16(src[i]), bits));
}

inline void chroma_out_row(const int16_t *__restrict src, uint8_t *__restrict dst, int n,
                           int bits) {
    if (bits == 8) {
        for (int i = 0; i < n; ++i)
            dst[i] = (uint8_t)yc_to_chroma8(src[i]);
        return;
    }
    for (int i = 0; i < n; ++i)
        store_word(dst, i, depth_from_16(yc_to_chroma16(src[i]), bits));
}

// From pair `from` on (a wider variant hands its tail over here).
inline void widen_row_from(const int16_t *__restrict half, int16_t *__restrict dst, int w,
                           int from) {
    const int pairs = w / 2, cw = (w + 1) / 2;
    // Pairs whose odd pixel has an even neighbour on both sides; an even width's last odd
    // pixel has none on its right.
    const int inner = cw - 1 < pairs ? cw - 1 : pairs;
    for (int i = from; i < inner; ++i) {
        dst[2 * i] = half[i];
        dst[2 * i + 1] = (int16_t)((half[i] + half[i + 1]) >> 1);
    }
    for (int i = from > inner ? from : inner; i < pairs; ++i) {
        dst[2 * i] = half[i];
        dst[2 * i + 1] = half[i];
    }
    if (w & 1)
        dst[w - 1] = half[cw - 1];
}

inline void widen_row(const int16_t *__restrict half, int16_t *__restrict dst, int w) {
    widen_row_from(half, dst, w, 0);
}

inline void interleave_row(const int16_t *__restrict y, const int16_t *__restrict cb,
                           const int16_t *__restrict cr, int16_t *__restrict yc, int n) {
    for (int i = 0; i < n; ++i) {
        yc[3 * i] = y[i];
        yc[3 * i + 1] = cb[i];
        yc[3 * i + 2] = cr[i];
    }
}

inline void split_row(const int16_t *__restrict yc, int16_t *__restrict y, int16_t *__restrict cb,
                      int16_t *__restrict cr, int n, bool half) {
    if (!half) {
        for (int i = 0; i < n; ++i) {
            y[i] = yc[3 * i];
            cb[i] = yc[3 * i + 1];
            cr[i] = yc[3 * i + 2];
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        y[i] = yc[3 * i];
    for (int i = 0; i < (n + 1) / 2; ++i) {
        cb[i] = yc[6 * i + 1];
        cr[i] = yc[6 * i + 2];
    }
}

}  // namespace
}  // namespace cli
