// One sample between the stream's YUV and the editor's YC48 (PIXEL_YC), by the editor's own
// limited-range formulas. `>>` on a negative value is an arithmetic (flooring) shift.
// Internal linkage: the row kernels are built once per instruction set, and no copy built
// with wider flags may stand in for another file's.
#pragma once

#include <cstdint>

namespace cli {

static inline int clamp_int(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// 8-bit: Y16 -> 0, Y235 -> 4096; C16 -> -2048, C128 -> 0, C240 -> 2048. The way back
// reproduces every 8-bit code exactly.
static inline int16_t luma8_to_yc(int v) { return (int16_t)(((v * 1197) >> 6) - 299); }
static inline int16_t chroma8_to_yc(int v) { return (int16_t)(((v - 128) * 4681 + 164) >> 8); }
static inline int yc_to_luma8(int y) { return clamp_int(((y * 219 + 383) >> 12) + 16, 0, 255); }
static inline int yc_to_chroma8(int c) { return clamp_int((((c + 2048) * 7 + 66) >> 7) + 16, 0, 255); }

// 16-bit (deeper video is first scaled up to 16 bits): Y 4096..60160 and C 4096..61440
// are the nominal ranges.
static inline int16_t luma16_to_yc(int v) { return (int16_t)(((v * 1197) >> 14) - 299); }
static inline int16_t chroma16_to_yc(int v) { return (int16_t)(((v - 32768) * 4682 + 32768) >> 16); }
static inline int yc_to_luma16(int y) { return clamp_int(((y * 219 + 1) >> 4) + 4096, 0, 65535); }
static inline int yc_to_chroma16(int c) { return clamp_int((c + 2048) * 14 + 4096, 0, 65535); }

// Between a stream depth of `bits` (9..16) and 16 bits; the way down rounds to nearest.
static inline int depth_to_16(int v, int bits) { return v << (16 - bits); }
static inline int depth_from_16(int v, int bits) {
    int shift = 16 - bits;
    if (shift == 0)
        return v;
    return clamp_int((v + (1 << (shift - 1))) >> shift, 0, (1 << bits) - 1);
}

}  // namespace cli
