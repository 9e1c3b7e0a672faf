// The row kernels behind the frame conversion: every variant against the portable one on
// random rows placed against protected pages, and whole frames in every format against a
// pixel-by-pixel reading of the conversion rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/simd_level.h"
#include "cli/convert/chroma_rows.h"
#include "cli/convert/frame_converter.h"
#include "cli/convert/row_kernels.h"
#include "cli/convert/sample_formulas.h"
#include "stream_builder.h"

namespace {

using cli::Chroma;
using cli::PictureFormat;
using cli::RowKernels;
using testsupport::GuardAt;
using testsupport::GuardedBuffer;

// The variants this processor runs, the portable one first.
std::vector<const RowKernels *> variants() {
    // The portable set is always listed first, so a size below 2 means no other set runs here; it
    // is also checked against itself, which still exercises the guard pages and the unchanged
    // inputs.
    std::vector<const RowKernels *> list = {&cli::row_kernels_portable()};
    // A set is added only when the build provides it (a non-null pointer) and the running
    // processor reports at least AVX2.
    if (cli::row_kernels_avx2() && simd_level_detect() >= SIMD_LEVEL_AVX2)
        list.push_back(cli::row_kernels_avx2());
    return list;
}

// Widths just below, at and above multiples of 16, 32 and 64, plus larger odd and even ones, so
// every variant's handling of the samples after its last full block is reached; odd widths also
// give a half width rounded up.
const int WIDTHS[] = {1, 2, 3, 5, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 719, 720, 721, 1919, 1921};
// Depth 8 stores one byte per sample and every other depth two, so both layouts are covered, up to
// the full 16 bits.
const int DEPTHS[] = {8, 9, 10, 12, 15, 16};

// Fills a guarded buffer with random bytes and keeps a copy for comparison.
std::vector<uint8_t> fill_random(GuardedBuffer &buffer, testsupport::Rng &rng) {
    // Only the low byte of each random number is kept.
    std::vector<uint8_t> bytes(buffer.size());
    for (uint8_t &b : bytes)
        b = (uint8_t)rng.next();
    // Zero-sized buffers, which the kernels with no second or third input get, skip the copy
    // entirely.
    if (!bytes.empty())
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return bytes;
}

// An empty buffer counts as unchanged.
bool unchanged(const GuardedBuffer &buffer, const std::vector<uint8_t> &copy) {
    return copy.empty() || std::memcmp(buffer.data(), copy.data(), copy.size()) == 0;
}

// Returns `bytes` when the two ranges match, so callers treat an index equal to the size as
// success.
size_t first_difference(const void *a, const void *b, size_t bytes) {
    const uint8_t *p = (const uint8_t *)a, *q = (const uint8_t *)b;
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != q[i])
            return i;
    return bytes;
}

// Runs `call` on kernel set `k` with its inputs and output in guarded buffers (both ends),
// and checks that the output equals the portable set's and that the inputs are unchanged.
// The inputs are random bytes over their whole range: 16-bit words above the depth's
// codes and YC48 values far outside the nominal range included.
template <typename Call>
void check_kernel(const char *kernel, const RowKernels &k, size_t in_bytes, size_t in2_bytes,
                  size_t out_bytes, Call call) {
    // The seed goes into every trace below, so a failure reports the inputs it came from.
    const uint64_t seed = testsupport::test_seed();
    testsupport::Rng rng(seed);
    // Each buffer is set against its protected page first at the end, then at the start, so
    // reading or writing one sample past either side of a row faults.
    for (GuardAt at : {GuardAt::END, GuardAt::START}) {
        SCOPED_TRACE(std::string(kernel) + " " + k.name +
                     (at == GuardAt::END ? " guard=end" : " guard=start") + " seed " +
                     std::to_string(seed));
        // Only interleave uses the second and third inputs; every other call passes 0 bytes for
        // them.
        GuardedBuffer in(in_bytes, at), in2(in2_bytes, at), in3(in2_bytes, at), out(out_bytes, at);
        std::vector<uint8_t> a = fill_random(in, rng), b = fill_random(in2, rng),
                             c = fill_random(in3, rng);
        std::vector<uint8_t> expected(out_bytes), got(out_bytes);
        // The output is filled with 0xA5 before the portable run and with 0x5A before the
        // variant's, so a byte that either run leaves unwritten differs between the two and shows
        // as a mismatch.
        std::memset(out.data(), 0xA5, out_bytes);
        call(cli::row_kernels_portable(), in.data(), in2.data(), in3.data(), out.data());
        std::memcpy(expected.data(), out.data(), out_bytes);
        std::memset(out.data(), 0x5A, out_bytes);
        call(k, in.data(), in2.data(), in3.data(), out.data());
        std::memcpy(got.data(), out.data(), out_bytes);
        size_t i = first_difference(expected.data(), got.data(), out_bytes);
        // The message is only built on failure, when `i` is below `out_bytes`, so the two
        // indexings stay in range.
        ASSERT_EQ(i, out_bytes) << "first mismatch at byte " << i << ": expected "
                                << (int)expected[i] << ", got " << (int)got[i];
        EXPECT_TRUE(unchanged(in, a) && unchanged(in2, b) && unchanged(in3, c)) << "input changed";
    }
}

TEST(RowKernels, EveryVariantMatchesThePortableOne) {
    if (variants().size() < 2)
        GTEST_SKIP() << "only the portable variant runs on this processor";
    for (const RowKernels *k : variants())
        for (int w : WIDTHS) {
            SCOPED_TRACE("w=" + std::to_string(w));
            // `half` is the chroma width rounded up: w = 5 gives 3.
            const size_t half = (size_t)(w + 1) / 2, n = (size_t)w, s16 = sizeof(int16_t);
            for (int bits : DEPTHS) {
                SCOPED_TRACE("bits=" + std::to_string(bits));
                const size_t sample = bits > 8 ? 2 : 1;
                using In = void (*)(const uint8_t *, int16_t *, int, int);
                using Out = void (*)(const int16_t *, uint8_t *, int, int);
                // A pointer to member lets one lambda call the same kernel from both the portable
                // set and `k`; luma and chroma share a signature, so one loop covers both.
                for (auto member : {&RowKernels::luma_in, &RowKernels::chroma_in}) {
                    check_kernel("in", *k, n * sample, 0, n * s16,
                                 [&](const RowKernels &r, void *src, void *, void *, void *dst) {
                                     In f = r.*member;
                                     f((const uint8_t *)src, (int16_t *)dst, w, bits);
                                 });
                }
                for (auto member : {&RowKernels::luma_out, &RowKernels::chroma_out}) {
                    check_kernel("out", *k, n * s16, 0, n * sample,
                                 [&](const RowKernels &r, void *src, void *, void *, void *dst) {
                                     Out f = r.*member;
                                     f((const int16_t *)src, (uint8_t *)dst, w, bits);
                                 });
                }
            }
            // Widen reads a half-width row and writes a full-width one.
            check_kernel("widen", *k, half * s16, 0, n * s16,
                         [&](const RowKernels &r, void *src, void *, void *, void *dst) {
                             r.widen((const int16_t *)src, (int16_t *)dst, w);
                         });
            // Interleave takes three full-width rows and writes 3 * w samples.
            check_kernel("interleave", *k, n * s16, n * s16, 3 * n * s16,
                         [&](const RowKernels &r, void *y, void *cb, void *cr, void *dst) {
                             r.interleave((const int16_t *)y, (const int16_t *)cb,
                                          (const int16_t *)cr, (int16_t *)dst, w);
                         });
            for (bool halved : {false, true}) {
                const size_t chroma = halved ? half : n;
                // The three outputs in one guarded buffer, back to back.
                check_kernel(halved ? "split half" : "split", *k, 3 * n * s16, 0,
                             (n + 2 * chroma) * s16,
                             [&](const RowKernels &r, void *src, void *, void *, void *dst) {
                                 int16_t *y = (int16_t *)dst;
                                 r.split((const int16_t *)src, y, y + n, y + n + chroma, w, halved);
                             });
            }
        }
}

// Every sample code of every depth in (and every 16-bit word, codes above the depth's
// included), and every YC48 value out, against the formulas themselves: the wider variants
// compute them in other but equal forms.
TEST(RowKernels, EveryCodeOfEveryDepthFollowsTheFormulas) {
    // Every 16-bit word, stored low byte first, so word v sits at bytes 2v and 2v + 1.
    std::vector<uint8_t> words(2 * 65536), bytes(256);
    for (int v = 0; v < 65536; ++v) {
        words[2 * (size_t)v] = (uint8_t)v;
        words[2 * (size_t)v + 1] = (uint8_t)(v >> 8);
    }
    for (int v = 0; v < 256; ++v)
        bytes[(size_t)v] = (uint8_t)v;
    // Every int16 value from -32768 to 32767, run through each output kernel.
    std::vector<int16_t> values(65536), yc(65536);
    for (int v = 0; v < 65536; ++v)
        values[(size_t)v] = (int16_t)(v - 32768);
    std::vector<uint8_t> out(2 * 65536);
    for (const RowKernels *k : variants())
        for (int bits = 8; bits <= 16; ++bits) {
            SCOPED_TRACE(std::string(k->name) + " bits=" + std::to_string(bits));
            // At 8 bits there are 256 codes; deeper, all 65536 words are fed, so at 10 bits the
            // words 1024 to 65535 lie above `max`.
            const int codes = bits == 8 ? 256 : 65536, max = (1 << bits) - 1;
            const uint8_t *src = bits == 8 ? bytes.data() : words.data();
            for (int chroma = 0; chroma < 2; ++chroma) {
                (chroma ? k->chroma_in : k->luma_in)(src, yc.data(), codes, bits);
                for (int v = 0; v < codes; ++v) {
                    // A word above the depth's largest code must convert as that code: at 10 bits,
                    // word 5000 is expected to give the result of 1023.
                    int u = cli::depth_to_16(std::min(v, max), bits);
                    int want = bits == 8 ? (chroma ? cli::chroma8_to_yc(v) : cli::luma8_to_yc(v))
                                         : (chroma ? cli::chroma16_to_yc(u) : cli::luma16_to_yc(u));
                    ASSERT_EQ(yc[(size_t)v], want)
                        << (chroma ? "chroma" : "luma") << " in, code " << v;
                }
                (chroma ? k->chroma_out : k->luma_out)(values.data(), out.data(), 65536, bits);
                for (int i = 0; i < 65536; ++i) {
                    int c = values[(size_t)i];
                    // Deeper depths go through the 16-bit formula and are then brought down to the
                    // depth, so a kernel has to match that two-step result exactly.
                    int want = bits == 8 ? (chroma ? cli::yc_to_chroma8(c) : cli::yc_to_luma8(c))
                                         : cli::depth_from_16(chroma ? cli::yc_to_chroma16(c)
                                                                     : cli::yc_to_luma16(c),
                                                              bits);
                    // Two-byte samples are read back low byte first, as written.
                    int got = bits == 8 ? out[(size_t)i]
                                        : out[2 * (size_t)i] | out[2 * (size_t)i + 1] << 8;
                    ASSERT_EQ(got, want)
                        << (chroma ? "chroma" : "luma") << " out, YC48 value " << c;
                }
            }
        }
}

// The conversion rules applied one pixel at a time.
int sample_at(const PictureFormat &f, const uint8_t *plane, size_t i) {
    if (f.bits == 8)
        return plane[i];
    int v = plane[2 * i] | plane[2 * i + 1] << 8;
    // Out-of-range words are clamped to the depth's largest code, as the kernels are expected to
    // do.
    return std::min(v, (1 << f.bits) - 1);
}

std::vector<PIXEL_YC> reference_in(const PictureFormat &f, const std::vector<uint8_t> &raw) {
    const int w = f.width, h = f.height, cw = f.chroma_width(), ch = f.chroma_height();
    // Maps each luma row to the chroma plane row it uses in the non-interlaced cases.
    const std::vector<int> rows = cli::chroma_row_of_luma_row(f);
    // The frame is laid out as the luma plane, then Cb, then Cr.
    const uint8_t *cb = raw.data() + f.luma_bytes(), *cr = cb + f.chroma_bytes();
    auto luma = [&](size_t i) {
        int v = sample_at(f, raw.data(), i);
        return f.bits == 8 ? cli::luma8_to_yc(v) : cli::luma16_to_yc(cli::depth_to_16(v, f.bits));
    };
    auto chroma = [&](const uint8_t *plane, int r, int i) -> int {
        int v = sample_at(f, plane, (size_t)r * (size_t)cw + (size_t)i);
        return f.bits == 8 ? cli::chroma8_to_yc(v)
                           : cli::chroma16_to_yc(cli::depth_to_16(v, f.bits));
    };
    // Row y's half-width colour. Interlaced 4:2:0: field f's chroma rows k (plane rows 2k + f)
    // sit at luma row 4k + 2f + 1/2; a row takes the two of its field around it, weighed by
    // distance in eighths, or the one there is.
    auto vertical = [&](const uint8_t *plane, int y, int i) -> int {
        // Only interlaced 4:2:0 blends rows vertically; every other format takes the mapped row as
        // it is.
        if (!(f.chroma == Chroma::C420 && f.interlaced))
            return chroma(plane, rows[y], i);
        // Even luma rows belong to field 0, which owns the plane rows 0, 2, 4 …; with 5 chroma
        // rows, field 0 has 3 and field 1 has 2.
        const int field = y & 1, count = field ? ch / 2 : (ch + 1) / 2;
        // A field can own no chroma rows, for example field 1 when there is a single chroma row;
        // the plain mapping is used then.
        if (count == 0)
            return chroma(plane, rows[y], i);
        // `k0` is the field's chroma row at or above y. For y = 3 in field 1: floor((3 - 0.5 - 2)
        // / 4) = 0, so rows 0 and 1 of that field, placed at luma rows 2.5 and 6.5.
        const int k0 = (int)std::floor((y - 0.5 - 2 * field) / 4.0), k1 = k0 + 1;
        // For y = 3 in field 1: 6 - 1 - 4 - 0 = 1, so the result is 7/8 of row 0 and 1/8 of row 1.
        const int w1 = 2 * y - 1 - 4 * field - 8 * k0;  // eighths towards k1
        const bool has0 = k0 >= 0 && k0 < count, has1 = k1 >= 0 && k1 < count;
        // Adding 4 before the shift by 3 rounds the weighted sum to the nearest value, halves
        // upwards.
        if (has0 && has1)
            return ((8 - w1) * chroma(plane, 2 * k0 + field, i) +
                    w1 * chroma(plane, 2 * k1 + field, i) + 4) >> 3;
        // At the top or bottom of a field only one neighbour exists: y = 0 gives k0 = -1, so field
        // row 0 is used, and `k1` is clamped to the field's last row.
        return chroma(plane, 2 * (has0 ? k0 : std::min(k1, count - 1)) + field, i);
    };
    auto full = [&](const uint8_t *plane, int y, int x) -> int16_t {
        // 4:4:4 chroma is full size, so the luma row and column index the plane directly.
        if (f.chroma == Chroma::C444)
            return (int16_t)chroma(plane, y, x);
        int i = x / 2;
        if (x % 2 == 0)
            return (int16_t)vertical(plane, y, i);
        // Odd columns take the mean of the chroma samples on either side, rounded down by the
        // shift; the last odd column of an even width has no right neighbour and repeats its left
        // one (w = 4: x = 3 has i = 1 and cw = 2).
        return i + 1 < cw ? (int16_t)((vertical(plane, y, i) + vertical(plane, y, i + 1)) >> 1)
                          : (int16_t)vertical(plane, y, i);
    };
    std::vector<PIXEL_YC> out((size_t)w * (size_t)h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[(size_t)y * w + x] = PIXEL_YC{luma((size_t)y * w + x), full(cb, y, x), full(cr, y, x)};
    return out;
}

// `stride` may exceed the width; columns past the width are never read.
std::vector<uint8_t> reference_out(const PictureFormat &f, const PIXEL_YC *pixels, int stride) {
    const int w = f.width, h = f.height, cw = f.chroma_width(), ch = f.chroma_height();
    // A chroma sample is taken from column i * step only, so in 4:2:0 and 4:2:2 each odd column's
    // colour is dropped, not averaged.
    const int step = f.chroma == Chroma::C444 ? 1 : 2;
    // The output is progressive: interlaced pictures too go back in pairs of rows.
    PictureFormat frame = f;
    // Clearing `interlaced` makes the row mapping pair neighbouring rows instead of rows of the
    // same field.
    frame.interlaced = false;
    const std::vector<int> rows = cli::chroma_row_of_luma_row(frame);
    std::vector<uint8_t> raw(f.frame_bytes());
    // Two-byte samples are written low byte first, matching what the converter produces.
    auto put = [&](uint8_t *plane, size_t i, int v) {
        if (f.bits == 8) {
            plane[i] = (uint8_t)v;
        } else {
            plane[2 * i] = (uint8_t)v;
            plane[2 * i + 1] = (uint8_t)(v >> 8);
        }
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int c = pixels[(size_t)y * stride + x].y;
            put(raw.data(), (size_t)y * w + x,
                f.bits == 8 ? cli::yc_to_luma8(c)
                            : cli::depth_from_16(cli::yc_to_luma16(c), f.bits));
        }
    uint8_t *planes[2] = {raw.data() + f.luma_bytes(),
                          raw.data() + f.luma_bytes() + f.chroma_bytes()};
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < ch; ++r)
            for (int i = 0; i < cw; ++i) {
                // Each chroma sample is the mean over every luma row that maps to its row, in that
                // sample's column.
                int sum = 0, n = 0;
                for (int y = 0; y < h; ++y)
                    if (rows[y] == r) {
                        const PIXEL_YC &px = pixels[(size_t)y * stride + i * step];
                        sum += p == 0 ? px.cb : px.cr;
                        ++n;
                    }
                // The mean rounded to nearest, halves upwards.
                int mean = n == 1 ? sum : (int)std::floor((sum + n / 2.0) / n);
                put(planes[p], (size_t)r * cw + i,
                    f.bits == 8 ? cli::yc_to_chroma8(mean)
                                : cli::depth_from_16(cli::yc_to_chroma16(mean), f.bits));
            }
    return raw;
}

// Random streams over every code (and, deeper, every 16-bit word) in, random YC48 pictures
// over the whole int16 range out, into pictures with padded rows too.
TEST(FrameConverter, EveryVariantFollowsTheRulesPixelByPixel) {
    const uint64_t seed = testsupport::test_seed();
    testsupport::Rng rng(seed);
    for (const RowKernels *k : variants())
        for (const char *colour : {"420jpeg", "422", "444", "420p10", "422p12", "444p16", "420p16"})
            for (const char *interlace : {"Ip", "It"})
                for (auto size : {std::pair<int, int>{1, 1}, {3, 2}, {33, 7}, {34, 9}, {70, 11}}) {
                    std::string header = "YUV4MPEG2 W" + std::to_string(size.first) + " H" +
                                         std::to_string(size.second) + " " + interlace + " C" +
                                         colour;
                    SCOPED_TRACE(header + " " + k->name + " seed " + std::to_string(seed));
                    PictureFormat f = clitest::format_of(header);
                    // Random bytes make the deeper samples take every 16-bit word, so the clamp
                    // above a depth's largest code is exercised too.
                    std::vector<uint8_t> raw(f.frame_bytes());
                    for (uint8_t &b : raw)
                        b = (uint8_t)rng.next();
                    const int w = f.width, h = f.height;
                    // A stride of w + 3 leaves three padding pixels at the end of each row.
                    for (int stride : {w, w + 3}) {
                        SCOPED_TRACE("stride " + std::to_string(stride));
                        cli::FrameConverter converter(f, *k);
                        // The 7s mark the padding: any column at or past the width must still hold
                        // them afterwards, so the conversion must not write beyond the width.
                        std::vector<PIXEL_YC> picture((size_t)h * stride, PIXEL_YC{7, 7, 7});
                        converter.to_yc48(raw.data(), picture.data(), stride);
                        std::vector<PIXEL_YC> expected = reference_in(f, raw);
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < stride; ++x) {
                                const PIXEL_YC &got = picture[(size_t)y * stride + x];
                                PIXEL_YC want =
                                    x < w ? expected[(size_t)y * w + x] : PIXEL_YC{7, 7, 7};
                                ASSERT_TRUE(got.y == want.y && got.cb == want.cb &&
                                            got.cr == want.cr)
                                    << "in: x " << x << " y " << y << " expected (" << want.y << ","
                                    << want.cb << "," << want.cr << ") got (" << got.y << ","
                                    << got.cb << "," << got.cr << ")";
                            }

                        // Random values over the whole int16 range, padding included, which the
                        // conversion back has to ignore.
                        for (PIXEL_YC &p : picture)
                            p = PIXEL_YC{(int16_t)rng.next(), (int16_t)rng.next(),
                                         (int16_t)rng.next()};
                        std::vector<uint8_t> back(f.frame_bytes());
                        converter.from_yc48(picture.data(), stride, back.data());
                        std::vector<uint8_t> want = reference_out(f, picture.data(), stride);
                        // The conversion back is compared byte by byte against the pixel-by-pixel
                        // reading, reporting the first byte that differs.
                        size_t i = first_difference(want.data(), back.data(), want.size());
                        ASSERT_EQ(i, want.size())
                            << "out: first mismatch at byte " << i << ": expected " << (int)want[i]
                            << ", got " << (int)back[i];
                    }
                }
}

}  // namespace
