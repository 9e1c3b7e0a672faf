// The conversion between RGBA and YC48: every 8-bit colour comes back exactly, the forward
// formula is BT.601 to within rounding, the way back keeps an unchanged pixel's bytes and
// every alpha, and every variant matches the portable build on buffers that end at a guard
// page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host2/colour.h"
#include "tests/support/guarded.h"

namespace {

using testsupport::GuardAt;
using testsupport::GuardedBuffer;

std::vector<const ColourKernels *> variants() {
    std::vector<const ColourKernels *> list = {&colour_kernels_portable()};
    if (colour_kernels_avx2() && &colour_kernels() == colour_kernels_avx2())
        list.push_back(colour_kernels_avx2());
    return list;
}

TEST(Auf2Colour, EveryEightBitColourComesBackExactly) {
    for (const ColourKernels *k : variants()) {
        SCOPED_TRACE(k->name);
        const int n = 1 << 16;  // one red value per pass: all green and blue values
        std::vector<PIXEL_RGBA> in(n), back(n);
        std::vector<PIXEL_YC> yc(n), shifted(n);
        for (int r = 0; r < 256; ++r) {
            for (int i = 0; i < n; ++i)
                in[i] = PIXEL_RGBA{(uint8_t)r, (uint8_t)(i >> 8), (uint8_t)i, (uint8_t)(i * 7)};
            k->rgba_to_yc(in.data(), yc.data(), n);
            // Back through the conversion itself, not the "unchanged" shortcut: the input
            // differs from the filtered value in every pixel.
            for (int i = 0; i < n; ++i)
                shifted[i] = PIXEL_YC{(int16_t)(yc[i].y + 1), yc[i].cb, yc[i].cr};
            back.assign(n, PIXEL_RGBA{0, 0, 0, 0});
            for (int i = 0; i < n; ++i)
                back[i].a = in[i].a;
            k->yc_to_rgba(yc.data(), shifted.data(), back.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&in[i], &back[i], 4), 0)
                    << "rgb " << r << " " << (i >> 8) << " " << (i & 255) << " came back as " << (int)back[i].r
                    << " " << (int)back[i].g << " " << (int)back[i].b << " " << (int)back[i].a;
        }
    }
}

// The integers against BT.601 in real numbers, scaled so that white is y 4096: each value
// lies within rounding (half a unit, plus what the Q16 coefficients add) of the real one.
TEST(Auf2Colour, TheForwardFormulaIsBt601) {
    const double scale = 4096.0 / 255.0;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 7) {
                PIXEL_RGBA px{(uint8_t)r, (uint8_t)g, (uint8_t)b, 255};
                PIXEL_YC yc;
                colour_kernels_portable().rgba_to_yc(&px, &yc, 1);
                const double y = 0.299 * r + 0.587 * g + 0.114 * b;
                const double cb = (b - y) / 1.772, cr = (r - y) / 1.402;
                ASSERT_NEAR(yc.y, y * scale, 0.51) << r << " " << g << " " << b;
                ASSERT_NEAR(yc.cb, cb * scale, 0.51) << r << " " << g << " " << b;
                ASSERT_NEAR(yc.cr, cr * scale, 0.51) << r << " " << g << " " << b;
            }
    PIXEL_RGBA ends[2] = {{0, 0, 0, 0}, {255, 255, 255, 255}};
    PIXEL_YC yc[2];
    colour_kernels_portable().rgba_to_yc(ends, yc, 2);
    EXPECT_EQ(yc[0].y, 0);
    EXPECT_EQ(yc[1].y, 4096);
    EXPECT_EQ(yc[1].cb, 0);
    EXPECT_EQ(yc[1].cr, 0);
}

// Random filtered values, some equal to the input, some anywhere in 16 bits (the low-pass
// overshoots): unchanged pixels keep their bytes, the others get the clamped conversion, and
// alpha never changes.
TEST(Auf2Colour, TheWayBackKeepsUnchangedPixelsAndAlpha) {
    const uint64_t seed = testsupport::test_seed();
    testsupport::Rng rng(seed);
    const int n = 4099;
    std::vector<PIXEL_RGBA> original(n), out;
    std::vector<PIXEL_YC> input(n), filtered(n);
    for (int i = 0; i < n; ++i) {
        // Input pictures that need not be what the RGBA converts to: the rule is by value.
        original[i] = PIXEL_RGBA{(uint8_t)rng.next(), (uint8_t)rng.next(), (uint8_t)rng.next(), (uint8_t)rng.next()};
        input[i] = PIXEL_YC{(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
        filtered[i] = rng.range(0, 2) ? PIXEL_YC{(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()}
                                      : input[i];
    }
    for (const ColourKernels *k : variants()) {
        SCOPED_TRACE(k->name);
        out = original;
        k->yc_to_rgba(filtered.data(), input.data(), out.data(), n);
        for (int i = 0; i < n; ++i) {
            const PIXEL_YC &f = filtered[i];
            const bool same = std::memcmp(&f, &input[i], sizeof f) == 0;
            PIXEL_RGBA want = original[i];
            if (!same) {
                auto clamp = [](double v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
                const double luma = 4080.0 * f.y + 32768;
                want.r = clamp(std::floor((luma + 5720.0 * f.cr) / 65536));
                want.g = clamp(std::floor((luma - 1404.0 * f.cb - 2914.0 * f.cr) / 65536));
                want.b = clamp(std::floor((luma + 7230.0 * f.cb) / 65536));
            }
            ASSERT_EQ(std::memcmp(&want, &out[i], 4), 0) << "seed " << seed << " pixel " << i;
        }
    }
}

// Every length from 1 to 70 and a few long ones, the buffers' ends against the guard page:
// the variants agree and touch nothing past n pixels.
TEST(Auf2Colour, VariantsAgreeAndStayInsideTheirBuffers) {
    const uint64_t seed = testsupport::test_seed();
    std::vector<int> lengths;
    for (int n = 1; n <= 70; ++n)
        lengths.push_back(n);
    for (int n : {719, 1919, 1921})
        lengths.push_back(n);
    for (int n : lengths) {
        testsupport::Rng rng(seed + n);
        GuardedBuffer rgba(n * 4, GuardAt::END), yc(n * 6, GuardAt::END), input(n * 6, GuardAt::END),
            back(n * 4, GuardAt::END);
        for (int i = 0; i < n * 4; ++i)
            rgba.as<uint8_t>()[i] = (uint8_t)rng.next();
        std::vector<std::vector<uint8_t>> results;
        for (const ColourKernels *k : variants()) {
            k->rgba_to_yc(rgba.as<PIXEL_RGBA>(), yc.as<PIXEL_YC>(), n);
            for (int i = 0; i < n; ++i)
                input.as<PIXEL_YC>()[i] = i % 3 ? yc.as<PIXEL_YC>()[i] : PIXEL_YC{1, 2, 3};
            std::memcpy(back.data(), rgba.data(), n * 4);
            k->yc_to_rgba(yc.as<PIXEL_YC>(), input.as<PIXEL_YC>(), back.as<PIXEL_RGBA>(), n);
            std::vector<uint8_t> r(yc.as<uint8_t>(), yc.as<uint8_t>() + n * 6);
            r.insert(r.end(), back.as<uint8_t>(), back.as<uint8_t>() + n * 4);
            results.push_back(r);
        }
        for (size_t v = 1; v < results.size(); ++v)
            ASSERT_EQ(results[v], results[0]) << "seed " << seed << " n " << n << " variant " << variants()[v]->name;
        // The round trip holds at every length, through the conversion of 2 of 3 pixels.
        ASSERT_EQ(std::memcmp(back.data(), rgba.data(), n * 4), 0) << "seed " << seed << " n " << n;
    }
}

}  // namespace
