// Motion display: chroma painted from the weight the blend used, luma and everything outside
// the picture left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blend/motion_overlay.h"
#include "base/simd_level.h"
#include "core/dsp.h"
#include "tests/support/guarded.h"
#include "tests/support/levels.h"

namespace {

using testsupport::GuardAt;
using testsupport::GuardedBuffer;
using testsupport::Rng;

struct Colour {
    int cb, cr;
};

// floor(m * factor / 8192) in 64 bits.
int floor_q13(int m, int factor) {
    const int64_t p = (int64_t)m * factor;
    return (int)(p >= 0 ? p / 8192 : -((-p + 8191) / 8192));
}
Colour colour_of(int m) { return {floor_q13(m, -2231), floor_q13(m, 3435)}; }

// The display the plug-in runs on this processor.
MotionOverlay widest_overlay() {
    VantrelDsp dsp;
    dsp_init(&dsp, simd_level_detect());
    return dsp.blend.overlay;
}

// Paints one row of pixels holding y 1234 and returns it.
std::vector<PIXEL_YC> paint_row(const std::vector<int16_t> &a, const int16_t *b, int use_max) {
    std::vector<PIXEL_YC> row(a.size(), {1234, 777, -777});
    widest_overlay()(row.data(), a.data(), b, use_max, 1, (int)a.size(), (int)a.size());
    return row;
}

TEST(MotionOverlay, ColourTable) {
    const struct {
        int16_t m;
        int cb, cr;
    } table[] = {{0, 0, 0},         {1, -1, 0},         {3, -1, 1},         {1024, -279, 429},
                 {2048, -558, 858}, {4095, -1116, 1717}, {4096, -1116, 1717}};
    std::vector<int16_t> weights;
    for (const auto &entry : table)
        weights.push_back(entry.m);
    const std::vector<PIXEL_YC> row = paint_row(weights, nullptr, 0);
    for (size_t j = 0; j < weights.size(); ++j) {
        EXPECT_EQ(row[j].cb, table[j].cb) << "m=" << table[j].m;
        EXPECT_EQ(row[j].cr, table[j].cr) << "m=" << table[j].m;
        EXPECT_EQ(row[j].y, 1234) << "m=" << table[j].m;
    }
}

// A 5x3 picture in a buffer of 5 rows of 8: the picture's chroma follows the weights; luma,
// the padding columns and the spare rows keep every value. Once per weight source.
TEST(MotionOverlay, WritesExactlyThePictureChromaAndKeepsLuma) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int w = 5, h = 3, stride = 8, buffer_rows = 5;
    Rng rng(seed);
    std::vector<PIXEL_YC> before(buffer_rows * stride);
    std::vector<int16_t> a(before.size()), b(before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        before[i] = {(int16_t)rng.range(0, 4096), (int16_t)rng.range(-2048, 2048), (int16_t)rng.range(-2048, 2048)};
        a[i] = (int16_t)rng.range(0, 4096);
        b[i] = (int16_t)rng.range(0, 4096);
    }
    const struct {
        const char *name;
        bool two;
        int use_max;
    } sources[] = {{"one map", false, 1}, {"min of two", true, 0}, {"max of two", true, 1}};
    for (const auto &source : sources) {
        std::vector<PIXEL_YC> dst = before;
        widest_overlay()(dst.data(), a.data(), source.two ? b.data() : nullptr, source.use_max, h, stride, w);
        for (size_t i = 0; i < dst.size(); ++i) {
            const int x = (int)(i % stride), y = (int)(i / stride);
            int m = a[i];
            if (source.two)
                m = source.use_max ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
            const Colour want = x < w && y < h ? colour_of(m) : Colour{before[i].cb, before[i].cr};
            ASSERT_EQ(dst[i].y, before[i].y) << source.name << " x=" << x << " y=" << y;
            ASSERT_EQ(dst[i].cb, want.cb) << source.name << " x=" << x << " y=" << y;
            ASSERT_EQ(dst[i].cr, want.cr) << source.name << " x=" << x << " y=" << y;
        }
    }
}

// Nothing to do means nothing read or written: the pointers are null.
TEST(MotionOverlay, NoRowsOrNoWidthWritesNothing) {
    const int shapes[][2] = {{0, 4}, {-1, 4}, {4, 0}, {4, -3}, {0, 0}};
    for (const auto &shape : shapes)
        for (int use_max : {0, 1})
            widest_overlay()(nullptr, nullptr, nullptr, use_max, shape[0], 8, shape[1]);
    // And with a real picture: every value survives.
    std::vector<PIXEL_YC> dst(16, {100, 200, 300});
    std::vector<int16_t> a(16, 4096);
    for (const auto &shape : shapes) {
        widest_overlay()(dst.data(), a.data(), a.data(), 1, shape[0], 4, shape[1]);
        for (const PIXEL_YC &p : dst)
            ASSERT_TRUE(p.y == 100 && p.cb == 200 && p.cr == 300) << "rows=" << shape[0] << " width=" << shape[1];
    }
}

TEST(MotionOverlay, OneMapIgnoresUseMax) {
    const std::vector<int16_t> a = {0, 1000, 3000, 4096};
    const std::vector<PIXEL_YC> off = paint_row(a, nullptr, 0), on = paint_row(a, nullptr, 1);
    for (size_t j = 0; j < a.size(); ++j) {
        EXPECT_EQ(off[j].cb, colour_of(a[j]).cb);
        EXPECT_EQ(off[j].cr, colour_of(a[j]).cr);
        EXPECT_TRUE(on[j].cb == off[j].cb && on[j].cr == off[j].cr) << "m=" << a[j];
    }
}

// Two maps show the smaller or larger weight, whichever map holds it, compared as signed:
// -1 is the smaller of -1 and 5.
TEST(MotionOverlay, TwoMapsShowTheSmallerOrLargerWeight) {
    const struct {
        int16_t a, b;
        int use_max;
        Colour want;
    } cases[] = {
        {1000, 3000, 0, {-273, 419}}, {1000, 3000, 1, {-818, 1257}},
        {3000, 1000, 0, {-273, 419}}, {3000, 1000, 1, {-818, 1257}},
        {-1, 5, 0, {0, -1}},          {-1, 5, 1, {-2, 2}},
    };
    for (const auto &c : cases) {
        const std::vector<int16_t> a = {c.a}, b = {c.b};
        const std::vector<PIXEL_YC> row = paint_row(a, b.data(), c.use_max);
        EXPECT_EQ(row[0].cb, c.want.cb) << "a=" << c.a << " b=" << c.b << " use_max=" << c.use_max;
        EXPECT_EQ(row[0].cr, c.want.cr) << "a=" << c.a << " b=" << c.b << " use_max=" << c.use_max;
        EXPECT_EQ(row[0].y, 1234);
    }
}

// Every variant the processor runs (the scalar one below SSE2, the SSE2 one from there up),
// on random pictures and any 16-bit weights, in buffers against a guard page: the chroma of
// the picture equals the model, while luma, padding columns and spare rows keep every value
// and the maps come out unchanged. Widths cover the eight-pixel steps with every tail.
TEST(MotionOverlay, EveryVariantPaintsExactlyThePictureAgainstGuardPages) {
    const uint64_t seed = testsupport::test_seed();
    struct Variant {
        const char *name;
        MotionOverlay overlay;
    };
    std::vector<Variant> variants;
    for (int level : {SIMD_LEVEL_SCALAR, SIMD_LEVEL_SSE2})
        if (level <= simd_level_detect()) {
            VantrelDsp dsp;
            dsp_init(&dsp, level);
            variants.push_back({level == SIMD_LEVEL_SCALAR ? "scalar" : "sse2", dsp.blend.overlay});
        }
    std::vector<int> widths;
    for (int w = 1; w <= 17; ++w)
        widths.push_back(w);
    for (int w : {31, 32, 33, 719, 720, 721})
        widths.push_back(w);
    const struct {
        const char *name;
        bool two;
        int use_max;
    } sources[] = {{"one map", false, 1}, {"min of two", true, 0}, {"max of two", true, 1}};
    for (GuardAt at : {GuardAt::END, GuardAt::START})
        for (int w : widths)
            for (int stride : {w, w + 3})
                for (int h : {1, 2, 5}) {
                    // END: the last row's last pixel touches the guard; START: the first pixel
                    // does, with a spare row after the picture.
                    const size_t count = at == GuardAt::END ? (size_t)(h - 1) * stride + w : (size_t)(h + 1) * stride;
                    GuardedBuffer dst(count * sizeof(PIXEL_YC), at), a(count * 2, at), b(count * 2, at);
                    Rng rng(seed ^ ((uint64_t)w << 24 | (uint64_t)stride << 8 | h));
                    std::vector<PIXEL_YC> before(count);
                    for (size_t i = 0; i < count; ++i) {
                        before[i] = {(int16_t)rng.range(-32768, 32767), (int16_t)rng.range(-32768, 32767),
                                     (int16_t)rng.range(-32768, 32767)};
                        a.as<int16_t>()[i] = (int16_t)(rng.next() % 2 ? rng.range(0, 4096) : rng.range(-32768, 32767));
                        b.as<int16_t>()[i] = (int16_t)(rng.next() % 2 ? rng.range(0, 4096) : rng.range(-32768, 32767));
                    }
                    const uint64_t maps = testsupport::hash_bytes(a.data(), a.size()) ^ 3 * testsupport::hash_bytes(b.data(), b.size());
                    for (const Variant &variant : variants)
                        for (const auto &source : sources) {
                            std::copy(before.begin(), before.end(), dst.as<PIXEL_YC>());
                            variant.overlay(dst.as<PIXEL_YC>(), a.as<int16_t>(), source.two ? b.as<int16_t>() : nullptr,
                                            source.use_max, h, stride, w);
                            for (size_t i = 0; i < count; ++i) {
                                const int x = (int)(i % stride), y = (int)(i / stride);
                                const int ma = a.as<int16_t>()[i], mb = b.as<int16_t>()[i];
                                const int m = !source.two ? ma : source.use_max ? std::max(ma, mb) : std::min(ma, mb);
                                const Colour want = x < w && y < h ? colour_of(m) : Colour{before[i].cb, before[i].cr};
                                const PIXEL_YC got = dst.as<PIXEL_YC>()[i];
                                ASSERT_TRUE(got.y == before[i].y && got.cb == want.cb && got.cr == want.cr)
                                    << variant.name << " " << source.name << " w=" << w << " h=" << h
                                    << " stride=" << stride << " guard=" << (at == GuardAt::END ? "end" : "start")
                                    << " seed=" << seed << ": x=" << x << " y=" << y << " m=" << m << " expected ("
                                    << before[i].y << "," << want.cb << "," << want.cr << ") got (" << got.y << ","
                                    << got.cb << "," << got.cr << ")";
                            }
                            ASSERT_EQ(testsupport::hash_bytes(a.data(), a.size()) ^ 3 * testsupport::hash_bytes(b.data(), b.size()), maps)
                                << "a map changed";
                        }
                }
}

}  // namespace
