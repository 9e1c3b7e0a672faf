// Blend kernels, all six (single, min, max; plain and SIMD): endpoints, rounding, weight choice, rows and
// widths that leave nothing to do, alternate-row calls, and the pixels past the width.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "blend/blend.h"
#include "base/simd_level.h"
#include "tests/support/guarded.h"
#include "tests/support/kernel_check.h"

namespace {

using testsupport::BlendKind;
using testsupport::BlendVariant;
using testsupport::LevelKernels;
using testsupport::Rng;

// The widest level: the SIMD kernels the plug-in runs on this processor.
const LevelKernels &widest() {
    static const LevelKernels kernels(simd_level_detect());
    return kernels;
}

// The weight a kernel takes from the two maps.
int kind_weight(BlendKind kind, int a, int b) {
    switch (kind) {
    case BlendKind::MIN: return a < b ? a : b;
    case BlendKind::MAX: return a > b ? a : b;
    default: return a;
    }
}

// Model of one component: floor((m*F + (4096 - m)*U) / 4096) in 64 bits.
int16_t model(int f, int u, int m) {
    const int64_t s = (int64_t)f * m + (int64_t)u * (4096 - m);
    return (int16_t)(s >= 0 ? s / 4096 : -((-s + 4095) / 4096));
}

bool same_pixel(const PIXEL_YC &p, const PIXEL_YC &q) { return p.y == q.y && p.cb == q.cb && p.cr == q.cr; }

// Two images and two maps of `rows` rows, rows `stride` elements apart, nominal random values.
struct Picture {
    int width, rows, stride;
    std::vector<PIXEL_YC> dst, src;
    std::vector<int16_t> map_a, map_b;

    Picture(int w, int h, int s, uint64_t seed)
        : width(w), rows(h), stride(s), dst((size_t)h * s), src(dst.size()), map_a(dst.size()),
          map_b(dst.size()) {
        Rng rng(seed);
        for (size_t i = 0; i < dst.size(); ++i) {
            dst[i] = {(int16_t)rng.range(0, 4096), (int16_t)rng.range(-2048, 2048), (int16_t)rng.range(-2048, 2048)};
            src[i] = {(int16_t)rng.range(0, 4096), (int16_t)rng.range(-2048, 2048), (int16_t)rng.range(-2048, 2048)};
            map_a[i] = (int16_t)rng.range(0, 4096);
            map_b[i] = (int16_t)rng.range(0, 4096);
        }
    }
    // Runs a kernel of the widest level over the whole picture; single-map kernels get a null map_b.
    void run(BlendVariant v, int call_rows, int call_stride, int first_row = 0) {
        const size_t o = (size_t)first_row * stride;
        v.in(widest())(dst.data() + o, src.data() + o, map_a.data() + o, v.two_maps() ? map_b.data() + o : nullptr,
                       call_rows, call_stride, width);
    }
    // The model's value of pixel i, with the weight the kernel takes there.
    PIXEL_YC expected(BlendVariant v, size_t i) const {
        const int m = kind_weight(v.kind, map_a[i], map_b[i]);
        return {model(dst[i].y, src[i].y, m), model(dst[i].cb, src[i].cb, m), model(dst[i].cr, src[i].cr, m)};
    }
};

struct ValueCase {
    int f, u, a, b;  // map weights a and b; single-map kernels see a
    int single, min, max;
    int want(BlendKind kind) const { return kind == BlendKind::SINGLE ? single : kind == BlendKind::MIN ? min : max; }
};

// One pixel's value in every component of every pixel of a row, at every register width
// the processor has: width 1 takes the scalar finish of the SIMD kernels, width 4 one whole
// group, 8 and 16 the wider steps, 23 a step of sixteen, one of four and three singles.
TEST(Blend, EndpointsRoundingAndSignedWeightChoice) {
    const ValueCase cases[] = {
        {1234, -567, 0, 0, -567, -567, -567},               // weight 0: U exactly
        {32767, -32768, 0, 0, -32768, -32768, -32768},
        {-32768, 32767, 0, 0, 32767, 32767, 32767},
        {1234, -567, 4096, 4096, 1234, 1234, 1234},         // weight 4096: F exactly
        {-32768, 32767, 4096, 4096, -32768, -32768, -32768},
        {32767, -32768, 4096, 4096, 32767, 32767, 32767},
        {1, 0, 2048, 2048, 0, 0, 0},                        // >> 12 rounds toward minus infinity
        {-1, 0, 2048, 2048, -1, -1, -1},
        {32767, -32768, 2048, 2048, -1, -1, -1},
        {-32768, 32767, 1, 1, 32751, 32751, 32751},
        {4096, 0, 4096, 0, 4096, 0, 4096},                  // min and max pick their weight
        {4096, 0, 0, 4096, 0, 0, 4096},
        {4096, 0, -1, 4096, -1, -1, 4096},                  // signed compare: -1 < 4096
    };
    for (int level : testsupport::available_levels()) {
        const LevelKernels kernels(level);
        for (const BlendVariant &v : testsupport::blend_variants())
            for (int width : {1, 4, 8, 16, 23})
                for (const ValueCase &c : cases) {
                    const int want = c.want(v.kind);
                    if (!v.two_maps() && (c.a < 0 || c.a > 4096))
                        continue;  // the single-map kernels differ there by design (n = 4097 or 0)
                    std::vector<PIXEL_YC> dst(width, {(int16_t)c.f, (int16_t)c.f, (int16_t)c.f});
                    std::vector<PIXEL_YC> src(width, {(int16_t)c.u, (int16_t)c.u, (int16_t)c.u});
                    std::vector<int16_t> a(width, (int16_t)c.a), b(width, (int16_t)c.b);
                    v.in(kernels)(dst.data(), src.data(), a.data(), v.two_maps() ? b.data() : nullptr, 1, width, width);
                    for (int j = 0; j < width; ++j)
                        ASSERT_TRUE(dst[j].y == want && dst[j].cb == want && dst[j].cr == want)
                            << v.name() << " level=" << level << " width=" << width << " F=" << c.f << " U=" << c.u
                            << " a=" << c.a
                            << " b=" << c.b << " pixel " << j << ": expected " << want << ", got " << dst[j].y << " "
                            << dst[j].cb << " " << dst[j].cr;
                }
    }
}

// Nothing to do means nothing read: every pointer is null, so any access faults (at every
// register width).
TEST(Blend, NoRowsOrNoWidthTouchesNothing) {
    const int shapes[][2] = {{0, 4}, {-1, 4}, {4, 0}, {4, -3}, {-2, -2}, {0, 0}};
    for (int level : testsupport::available_levels()) {
        const LevelKernels kernels(level);
        for (const BlendVariant &v : testsupport::blend_variants())
            for (const auto &shape : shapes) {
                auto call = [&] { v.in(kernels)(nullptr, nullptr, nullptr, nullptr, shape[0], 8, shape[1]); };
                if (!v.simd)
                    call();
                else  // the SIMD kernels empty the MMX state even when they have nothing to do
                    testsupport::checked_call(std::string(v.name()) + " at " + simd_level_name(level), call);
            }
    }
    // With real buffers too: dst keeps every value.
    for (const BlendVariant &v : testsupport::blend_variants())
        for (const auto &shape : shapes) {
            Picture p(7, 3, 9, 11);
            const std::vector<PIXEL_YC> before = p.dst;
            v.in(widest())(p.dst.data(), p.src.data(), p.map_a.data(), p.map_b.data(), shape[0], 9, shape[1]);
            EXPECT_EQ(0, memcmp(before.data(), p.dst.data(), before.size() * sizeof(PIXEL_YC)))
                << v.name() << " rows=" << shape[0] << " width=" << shape[1];
        }
}

// One map given twice is the single-map blend; two maps give the single-map blend of their
// lane-wise minimum or maximum, so min and max agree wherever the maps agree.
TEST(Blend, TwoMapKernelsPickTheSmallerOrLargerWeight) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int w = 13, h = 5, stride = 16;
    for (bool simd : {false, true}) {
        const BlendVariant single{BlendKind::SINGLE, simd}, min{BlendKind::MIN, simd}, max{BlendKind::MAX, simd};
        Picture base(w, h, stride, seed);
        Rng rng(seed + 1);
        for (size_t i = 0; i < base.map_b.size(); ++i)
            if (rng.next() & 1)
                base.map_b[i] = base.map_a[i];  // about half the pixels with equal weights

        Picture reference = base;
        reference.run(single, h, stride);

        Picture from_min = base, from_max = base, min_ref = base, max_ref = base;
        for (size_t i = 0; i < base.map_a.size(); ++i) {
            min_ref.map_a[i] = (int16_t)kind_weight(BlendKind::MIN, base.map_a[i], base.map_b[i]);
            max_ref.map_a[i] = (int16_t)kind_weight(BlendKind::MAX, base.map_a[i], base.map_b[i]);
        }
        from_min.run(min, h, stride);
        from_max.run(max, h, stride);
        min_ref.run(single, h, stride);
        max_ref.run(single, h, stride);

        for (const BlendVariant &v : {min, max}) {
            Picture twice = base;  // the same map pointer as map_a and map_b
            v.in(widest())(twice.dst.data(), twice.src.data(), twice.map_a.data(), twice.map_a.data(), h, stride, w);
            for (size_t i = 0; i < twice.dst.size(); ++i)
                ASSERT_TRUE(same_pixel(twice.dst[i], reference.dst[i]))
                    << v.name() << " with map_a == map_b differs at x=" << i % stride << " y=" << i / stride;
        }
        for (size_t i = 0; i < base.dst.size(); ++i) {
            const int x = (int)(i % stride), y = (int)(i / stride);
            ASSERT_TRUE(same_pixel(from_min.dst[i], min_ref.dst[i])) << min.name() << " x=" << x << " y=" << y;
            ASSERT_TRUE(same_pixel(from_max.dst[i], max_ref.dst[i])) << max.name() << " x=" << x << " y=" << y;
            if (base.map_a[i] == base.map_b[i]) {
                ASSERT_TRUE(same_pixel(from_min.dst[i], from_max.dst[i])) << "min and max differ at x=" << x << " y=" << y;
            }
        }
    }
}

// stride 2*max_w with ceil(h/2) rows: the even rows are blended as by the whole-picture
// call, the odd rows keep every value (padding included); the odd-row call completes it.
// Width 7 in rows of 7, where a group of four past the width would reach into the other
// parity's row, and in rows of 8, where it would reach a padding pixel.
TEST(Blend, AlternateRowCallsChangeOnlyTheirParity) {
    const int w = 7, h = 5;
    for (int max_w : {7, 8})
        for (const BlendVariant &v : testsupport::blend_variants()) {
            Picture whole(w, h, max_w, 5), split = whole;
            const Picture before = whole;
            whole.run(v, h, max_w);
            split.run(v, (h + 1) / 2, 2 * max_w);
            for (size_t i = 0; i < split.dst.size(); ++i) {
                const int y = (int)(i / max_w);
                const PIXEL_YC &want = y % 2 ? before.dst[i] : whole.dst[i];
                ASSERT_TRUE(same_pixel(split.dst[i], want))
                    << v.name() << " max_w=" << max_w << " even-row call, x=" << i % max_w << " y=" << y;
            }
            split.run(v, h / 2, 2 * max_w, 1);
            EXPECT_EQ(0, memcmp(split.dst.data(), whole.dst.data(), whole.dst.size() * sizeof(PIXEL_YC)))
                << v.name() << " max_w=" << max_w;
        }
}

// One row of odd widths against the model, with stride == width and stride == width + 3.
TEST(Blend, SingleRowOddWidthsMatchTheModel) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const BlendVariant &v : testsupport::blend_variants())
        for (int w : {1, 3, 5, 7, 9, 33})
            for (int pad : {0, 3}) {
                Picture p(w, 1, w + pad, seed + w);
                const Picture before = p;
                p.run(v, 1, w + pad);
                for (int j = 0; j < w; ++j) {
                    const PIXEL_YC want = before.expected(v, j);
                    ASSERT_TRUE(same_pixel(p.dst[j], want))
                        << v.name() << " w=" << w << " stride=" << w + pad << " x=" << j << " expected y "
                        << want.y << " got " << p.dst[j].y;
                }
            }
}

// Width 5 is one group of four and a single pixel. Whatever room the stride leaves, no
// SIMD kernel touches pixels 5..7; pixels 0..4 equal the scalar kernel.
TEST(Blend, Width5SimdKernelsLeaveThePixelsPastTheWidth) {
    const int w = 5, h = 3;
    for (const BlendVariant &v : testsupport::blend_variants()) {
        if (!v.simd)
            continue;
        for (int stride : {5, 6, 7, 8, 11, 16}) {
            SCOPED_TRACE(std::string(v.name()) + " stride=" + std::to_string(stride));
            Picture simd(w, h, stride, 7), scalar = simd;
            const Picture before = simd;
            simd.run(v, h, stride);
            scalar.run(v.scalar(), h, stride);
            for (size_t i = 0; i < simd.dst.size(); ++i) {
                const int x = (int)(i % stride), y = (int)(i / stride);
                ASSERT_TRUE(same_pixel(simd.dst[i], x < w ? scalar.dst[i] : before.dst[i])) << "x=" << x << " y=" << y;
            }
        }
    }
}

// A frame-width picture: each SIMD kernel equals its scalar kernel.
TEST(Blend, SimdSlotsEqualScalarSlotsWithinTheWidth) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int w : {720, 719})
        for (const BlendVariant &v : testsupport::blend_variants()) {
            if (v.simd)
                continue;
            Picture scalar(w, 6, w, seed), simd = scalar;
            scalar.run(v, 6, w);
            simd.run(v.with_simd(), 6, w);
            for (size_t i = 0; i < scalar.dst.size(); ++i)
                ASSERT_TRUE(same_pixel(simd.dst[i], scalar.dst[i]))
                    << v.with_simd().name() << " w=" << w << " x=" << i % w << " y=" << i / w;
        }
}

}  // namespace
