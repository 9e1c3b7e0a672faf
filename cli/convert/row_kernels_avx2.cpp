// The row kernels with AVX2: 16 pixels a step, the row's tail by the portable loops.
//
// The sample formulas are taken in forms that fit 16-bit lanes, each the same integer
// function (the tests run every code through both):
//   (u * 1197) >> 14            = high half of u * 4788 (unsigned), u < 65536
//   (s * 4682 + 32768) >> 16    = (s * 2341 + 16384) >> 15 = pmulhrsw(s, 2341), s = u - 32768
//   (v * 1197) >> 6             = high half of (v << 8) * 4788, v < 256
//   (x + 2^(k-1)) >> k          = ((x >> (k - 1)) + 1) >> 1 (pavgw with zero)
// The others widen to 32 bits by pmaddwd on (value, constant) pairs, so that one multiply
// gives a * value + b, and narrow with the saturating packs, which are the clamps.
#include <immintrin.h>

#include "cli/convert/row_kernels_body.h"

namespace cli {
namespace {

// pshufb tables: for each output register and source register, which source byte lands in
// each byte (-128: none). Both 128-bit lanes use the same table, one group of 8 pixels each.
struct Shuffles {
    alignas(32) int8_t mask[3][3][32];
};

// Y, Cb, Cr words of 8 pixels to the 24 interleaved words: output k, source component c.
constexpr Shuffles interleave_shuffles() {
    Shuffles s{};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            for (int b = 0; b < 16; ++b) {
                int g = 8 * k + b / 2;  // word of the interleaved group
                int8_t v = g % 3 == c ? (int8_t)(2 * (g / 3) + (b & 1)) : (int8_t)-128;
                s.mask[k][c][b] = s.mask[k][c][b + 16] = v;
            }
    return s;
}

// The 24 interleaved words of 8 pixels (three registers of 8 words) back to component c:
// mask[c][r] takes from register r. With `half`, only the even pixels, into words 0..3.
constexpr Shuffles split_shuffles(bool half) {
    Shuffles s{};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            for (int b = 0; b < 16; ++b) {
                int j = b / 2, pixel = half ? 2 * j : j;
                int g = 3 * pixel + c;
                bool take = g / 8 == r && (!half || j < 4);
                int8_t v = take ? (int8_t)(2 * (g % 8) + (b & 1)) : (int8_t)-128;
                s.mask[c][r][b] = s.mask[c][r][b + 16] = v;
            }
    return s;
}

constexpr Shuffles INTERLEAVE = interleave_shuffles();
constexpr Shuffles SPLIT = split_shuffles(false);
constexpr Shuffles SPLIT_HALF = split_shuffles(true);

inline __m256i mask(const Shuffles &s, int a, int b) {
    return _mm256_load_si256((const __m256i *)s.mask[a][b]);
}

inline __m256i load16(const void *p) { return _mm256_loadu_si256((const __m256i *)p); }
inline void store16(void *p, __m256i v) { _mm256_storeu_si256((__m256i *)p, v); }

// 16 samples of `bits` bits as 16-bit values scaled to 16 bits (deeper streams: words above
// the depth's codes taken as its largest).
inline __m256i scaled_samples(const uint8_t *src, int i, int bits, __m256i max, __m128i up) {
    if (bits == 8)
        return _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(src + i))),
                                 8);
    __m256i v = _mm256_min_epu16(load16(src + 2 * (size_t)i), max);
    return _mm256_sll_epi16(v, up);
}

void luma_in_avx2(const uint8_t *src, int16_t *dst, int n, int bits) {
    const __m256i max = _mm256_set1_epi16((int16_t)((1 << bits) - 1));
    const __m128i up = _mm_cvtsi32_si128(16 - bits);
    const __m256i scale = _mm256_set1_epi16(4788), offset = _mm256_set1_epi16(299);
    int i = 0;
    // 8-bit samples are placed at << 8, the same scale as 16-bit ones: (v << 8) * 4788 >> 16.
    for (; i + 16 <= n; i += 16) {
        __m256i u = scaled_samples(src, i, bits, max, up);
        store16(dst + i, _mm256_sub_epi16(_mm256_mulhi_epu16(u, scale), offset));
    }
    luma_in_row(src + (size_t)i * (bits > 8 ? 2 : 1), dst + i, n - i, bits);
}

void chroma_in_avx2(const uint8_t *src, int16_t *dst, int n, int bits) {
    const int step = bits > 8 ? 2 : 1;
    int i = 0;
    if (bits > 8) {
        const __m256i max = _mm256_set1_epi16((int16_t)((1 << bits) - 1));
        const __m128i up = _mm_cvtsi32_si128(16 - bits);
        const __m256i sign = _mm256_set1_epi16(-32768), scale = _mm256_set1_epi16(2341);
        for (; i + 16 <= n; i += 16) {
            __m256i s = _mm256_xor_si256(scaled_samples(src, i, bits, max, up), sign);
            store16(dst + i, _mm256_mulhrs_epi16(s, scale));
        }
    } else {
        // ((v - 128) * 4681 + 164) >> 8 in 32 bits: pairs (v - 128, 1) times (4681, 164).
        const __m256i centre = _mm256_set1_epi16(128), one = _mm256_set1_epi16(1);
        const __m256i factors = _mm256_set1_epi32(164 << 16 | 4681);
        for (; i + 16 <= n; i += 16) {
            __m256i s = _mm256_sub_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(src + i))), centre);
            __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(s, one), factors);
            __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(s, one), factors);
            store16(dst + i,
                    _mm256_packs_epi32(_mm256_srai_epi32(lo, 8), _mm256_srai_epi32(hi, 8)));
        }
    }
    chroma_in_row(src + (size_t)i * (size_t)step, dst + i, n - i, bits);
}

// a * c + b for each of 16 values, `factors` holding (a, b) and `pair` the constant c, then
// >> shift + add: two registers of 8 int32 each, lanes in unpack order.
struct Wide {
    __m256i lo, hi;
};

inline Wide affine(__m256i v, __m256i pair, __m256i factors, int shift, __m256i add) {
    __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(v, pair), factors);
    __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(v, pair), factors);
    lo = _mm256_add_epi32(_mm256_srai_epi32(lo, shift), add);
    hi = _mm256_add_epi32(_mm256_srai_epi32(hi, shift), add);
    return {lo, hi};
}

// Stores 16 values, clamped to 0..65535 and then rounded down to `bits` bits (16..9), or
// clamped to 0..255 as bytes (8).
inline void store_samples(uint8_t *dst, int i, Wide v, int bits, __m128i down, __m256i max) {
    if (bits == 8) {
        __m256i words = _mm256_packs_epi32(v.lo, v.hi);  // small values: no saturation here
        __m128i bytes =
            _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128((__m128i *)(dst + i), bytes);
        return;
    }
    __m256i u = _mm256_packus_epi32(v.lo, v.hi);
    if (bits < 16) {
        u = _mm256_avg_epu16(_mm256_srl_epi16(u, down), _mm256_setzero_si256());
        u = _mm256_min_epu16(u, max);
    }
    store16(dst + 2 * (size_t)i, u);
}

void luma_out_avx2(const int16_t *src, uint8_t *dst, int n, int bits) {
    const __m128i down = _mm_cvtsi32_si128(bits < 16 ? 15 - bits : 0);
    const __m256i max = _mm256_set1_epi16((int16_t)((1 << bits) - 1)), one = _mm256_set1_epi16(1);
    // 16-bit: ((y * 219 + 1) >> 4) + 4096; 8-bit: ((y * 219 + 383) >> 12) + 16.
    const __m256i factors = _mm256_set1_epi32((bits == 8 ? 383 : 1) << 16 | 219);
    const int shift = bits == 8 ? 12 : 4;
    const __m256i add = _mm256_set1_epi32(bits == 8 ? 16 : 4096);
    int i = 0;
    for (; i + 16 <= n; i += 16)
        store_samples(dst, i, affine(load16(src + i), one, factors, shift, add), bits, down, max);
    luma_out_row(src + i, dst + (size_t)i * (bits > 8 ? 2 : 1), n - i, bits);
}

void chroma_out_avx2(const int16_t *src, uint8_t *dst, int n, int bits) {
    const __m128i down = _mm_cvtsi32_si128(bits < 16 ? 15 - bits : 0);
    const __m256i max = _mm256_set1_epi16((int16_t)((1 << bits) - 1));
    // 16-bit: (c + 2048) * 14 + 4096 = c * 14 + 2 * 16384;
    // 8-bit: (((c + 2048) * 7 + 66) >> 7) + 16 = ((c * 7 + 14402) >> 7) + 16.
    const __m256i pair = _mm256_set1_epi16(bits == 8 ? 1 : 2);
    const __m256i factors = _mm256_set1_epi32(bits == 8 ? 14402 << 16 | 7 : 16384 << 16 | 14);
    const int shift = bits == 8 ? 7 : 0;
    const __m256i add = _mm256_set1_epi32(bits == 8 ? 16 : 0);
    int i = 0;
    for (; i + 16 <= n; i += 16)
        store_samples(dst, i, affine(load16(src + i), pair, factors, shift, add), bits, down, max);
    chroma_out_row(src + i, dst + (size_t)i * (bits > 8 ? 2 : 1), n - i, bits);
}

void widen_avx2(const int16_t *half, int16_t *dst, int w) {
    const int pairs = w / 2, cw = (w + 1) / 2;
    const int inner = cw - 1 < pairs ? cw - 1 : pairs;
    const __m256i low_bit = _mm256_set1_epi16(1);
    int i = 0;
    // Pairs i..i+15 all have both neighbours, so half[i + 16] is still in the row.
    for (; i + 16 <= inner; i += 16) {
        __m256i a = load16(half + i), b = load16(half + i + 1);
        // floor((a + b) / 2) without overflow: (a >> 1) + (b >> 1) + (a & b & 1).
        __m256i mean =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_srai_epi16(a, 1), _mm256_srai_epi16(b, 1)),
                             _mm256_and_si256(_mm256_and_si256(a, b), low_bit));
        __m256i lo = _mm256_unpacklo_epi16(a, mean), hi = _mm256_unpackhi_epi16(a, mean);
        store16(dst + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
        store16(dst + 2 * i + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    widen_row_from(half, dst, w, i);
}

void interleave_avx2(const int16_t *y, const int16_t *cb, const int16_t *cr, int16_t *yc, int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i c[3] = {load16(y + i), load16(cb + i), load16(cr + i)}, out[3];
        for (int k = 0; k < 3; ++k)
            out[k] =
                _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(c[0], mask(INTERLEAVE, k, 0)),
                                                _mm256_shuffle_epi8(c[1], mask(INTERLEAVE, k, 1))),
                                _mm256_shuffle_epi8(c[2], mask(INTERLEAVE, k, 2)));
        // Lane 0 holds pixels 0..7 as out[0..2], lane 1 pixels 8..15.
        int16_t *p = yc + 3 * (size_t)i;
        store16(p, _mm256_permute2x128_si256(out[0], out[1], 0x20));
        store16(p + 16, _mm256_permute2x128_si256(out[2], out[0], 0x30));
        store16(p + 32, _mm256_permute2x128_si256(out[1], out[2], 0x31));
    }
    interleave_row(y + i, cb + i, cr + i, yc + 3 * (size_t)i, n - i);
}

void split_avx2(const int16_t *yc, int16_t *y, int16_t *cb, int16_t *cr, int n, bool half) {
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        // Lane 0 takes the 24 words of pixels 0..7, lane 1 those of pixels 8..15.
        const __m128i *p = (const __m128i *)(yc + 3 * (size_t)i);
        __m256i r[3];
        for (int k = 0; k < 3; ++k)
            r[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(p + k)),
                                           _mm_loadu_si128(p + 3 + k), 1);
        const Shuffles &chroma = half ? SPLIT_HALF : SPLIT;
        __m256i out[3];
        for (int c = 0; c < 3; ++c) {
            const Shuffles &s = c == 0 ? SPLIT : chroma;
            out[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r[0], mask(s, c, 0)),
                                                     _mm256_shuffle_epi8(r[1], mask(s, c, 1))),
                                     _mm256_shuffle_epi8(r[2], mask(s, c, 2)));
        }
        store16(y + i, out[0]);
        if (!half) {
            store16(cb + i, out[1]);
            store16(cr + i, out[2]);
            continue;
        }
        // The 4 even pixels of each lane sit in its low 64 bits: gather them into 8 values.
        const int order = _MM_SHUFFLE(3, 1, 2, 0);
        _mm_storeu_si128((__m128i *)(cb + i / 2),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(out[1], order)));
        _mm_storeu_si128((__m128i *)(cr + i / 2),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(out[2], order)));
    }
    const int c0 = half ? i / 2 : i;
    split_row(yc + 3 * (size_t)i, y + i, cb + c0, cr + c0, n - i, half);
}

}  // namespace

const RowKernels *row_kernels_avx2() {
    static const RowKernels kernels = {"avx2",          luma_in_avx2,    chroma_in_avx2,
                                       luma_out_avx2,   chroma_out_avx2, widen_avx2,
                                       interleave_avx2, split_avx2};
    return &kernels;
}

}  // namespace cli
