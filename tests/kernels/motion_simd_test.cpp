// The SIMD motion slot against the scalar slot, checkasm style: random images of many sizes
// and strides with every buffer against a guard page, canaries around what the kernel may
// write, inputs hashed, the x87 state checked, and the saturating difference rule matched
// exactly on full 16-bit ranges. Every test runs at each register width the processor has;
// the wider ones must also leave the whole map exactly as the MMX variant does.
#include <gtest/gtest.h>

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "motion_reference.h"
#include "base/simd_level.h"
#include "tests/support/guarded.h"
#include "tests/support/kernel_check.h"

namespace {

using testsupport::GuardAt;
using testsupport::GuardedBuffer;
using testsupport::Rng;

using testsupport::CANARY;
using testsupport::Range;

const char *level_name(int level) { return simd_level_name(level); }

class MotionSimd : public testsupport::LevelTest {};

using testsupport::LevelKernels;
using testsupport::MotionVariant;

// Runs the SIMD kernel of `kernels` through the register-state check: the kernel must leave
// the MMX state empty whatever it finds, and the upper halves as it found them.
void run_simd_slot(const LevelKernels &kernels, const PIXEL_YC *other, const PIXEL_YC *current, int16_t *map,
                   int rows, int stride, int width, int threshold) {
    const MotionVariant simd{true};
    testsupport::checked_call(simd.name(),
                              [&] { simd.in(kernels)(other, current, map, rows, stride, width, threshold); });
}

// Every entry of two whole map buffers; names the first difference.
void expect_same_map(const int16_t *mmx, const int16_t *got, size_t count, int stride) {
    for (size_t k = 0; k < count; ++k)
        if (got[k] != mmx[k]) {
            ADD_FAILURE() << "map differs from the MMX variant's at entry " << k << " (row " << k / stride
                          << ", column " << k % stride << "): expected " << mmx[k] << ", got " << got[k];
            return;
        }
}

// The SIMD curve for one m: reciprocal estimate of this processor, single-precision square
// and product, cap, conversion in the current rounding mode. Written with intrinsics so it
// is single precision in every build.
__attribute__((target("sse"))) int simd_curve(int m, int threshold) {
    __m128 q = _mm_cvtsi32_ss(_mm_setzero_ps(), 8 * threshold);
    const __m128 factor = _mm_mul_ss(_mm_rcp_ss(_mm_mul_ss(q, q)), _mm_set_ss(4096.0f));
    __m128 v = _mm_cvtsi32_ss(_mm_setzero_ps(), m);
    v = _mm_min_ss(_mm_mul_ss(_mm_mul_ss(v, v), factor), _mm_set_ss(4096.0f));
    return _mm_cvtss_si32(v);
}

// The bound between the SIMD weight and the scalar curve for the same m: at most 2, at most
// 1 below 2700, and exactly 4096 beyond 8*threshold.
std::string outside_bound(int simd, int scalar, int m, int threshold) {
    if (m >= 8 * threshold + 1 && simd != 4096)
        return "not 4096 beyond 8*threshold";
    if (std::abs(simd - scalar) > (scalar < 2700 ? 1 : 2))
        return "too far from the scalar curve";
    return "";
}



bool roomy(int stride, int width) { return stride > width && stride >= ((width + 3) & ~3); }

// Which map entries the SIMD kernel may write: with room for whole groups and a spare
// column, difference columns -1..G, weight columns 0..G-1 and G entries of each zero row;
// otherwise what the scalar kernel writes.
std::vector<bool> writable(int rows, int stride, int width) {
    std::vector<bool> ok(2 * (size_t)(rows + 1) * stride);
    const int g = (width + 3) & ~3;
    const bool room = roomy(stride, width);
    auto mark = [&](long from, int count) {
        for (long k = from; k < from + count; ++k) {
            EXPECT_TRUE(k >= 0 && k < (long)ok.size()) << "index " << k;
            if (k >= 0 && k < (long)ok.size())
                ok[k] = true;
        }
    };
    for (int i = 0; i < rows; ++i) {
        mark((long)i * stride, room ? g : width);
        mark((long)(rows + 1 + i) * stride - (room ? 1 : 0), room ? g + 2 : width);
    }
    mark((long)rows * stride, room ? g : width);
    mark((long)(2 * rows + 1) * stride, room ? g : width);
    return ok;
}

// Two images of exactly rows*stride pixels and a map of exactly 2*(rows+1)*stride values,
// each against a guard page at the given end.
struct GuardedScene {
    int rows, width, stride;
    GuardAt map_guard;
    GuardedBuffer other, current, map;
    GuardedScene(int rows_, int width_, int stride_, GuardAt at)
        : rows(rows_), width(width_), stride(stride_), map_guard(at),
          other((size_t)rows * stride * sizeof(PIXEL_YC), at), current(other.size(), at),
          map(2 * (size_t)(rows + 1) * stride * sizeof(int16_t), at) {}
    PIXEL_YC *cur() { return current.as<PIXEL_YC>(); }
    PIXEL_YC *oth() { return other.as<PIXEL_YC>(); }
    int16_t *values() { return map.as<int16_t>(); }
    size_t map_values() { return map.size() / sizeof(int16_t); }
};

void fill(GuardedScene &s, Rng &rng, Range range, int threshold) {
    const size_t n = (size_t)s.rows * s.stride;
    PIXEL_YC *c = s.cur(), *o = s.oth();
    const int noise = rng.range(1, 16 * threshold);
    for (size_t k = 0; k < n; ++k) {
        const bool padding = (int)(k % s.stride) >= s.width;
        if (range == Range::FULL || padding) {
            // Padding columns differ between the images: they must not count.
            c[k] = {(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
            o[k] = {(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
        } else if (range == Range::EXTREME) {
            const int16_t ends[3] = {-32768, 0, 32767};
            c[k] = {ends[rng.next() % 3], ends[rng.next() % 3], ends[rng.next() % 3]};
            o[k] = {ends[rng.next() % 3], ends[rng.next() % 3], ends[rng.next() % 3]};
        } else {
            c[k] = {(int16_t)rng.range(0, 4096), (int16_t)rng.range(-2048, 2048), (int16_t)rng.range(-2048, 2048)};
            o[k] = {(int16_t)std::clamp(c[k].y + rng.range(-noise, noise), 0, 4096),
                    (int16_t)std::clamp(c[k].cb + rng.range(-noise, noise), -2048, 2048),
                    (int16_t)std::clamp(c[k].cr + rng.range(-noise, noise), -2048, 2048)};
        }
    }
}

// Runs both slots on one scene and checks everything; returns the SIMD picture weights.
// Above the MMX width the MMX variant runs first, on its own guarded map, as the standard
// for every entry of the buffer.
std::vector<int> check_scene(const LevelKernels &kernels, GuardedScene &s, Range range, int threshold) {
    const int rows = s.rows, width = s.width, stride = s.stride;
    std::vector<int> picture((size_t)rows * width);

    // The scalar slot on ordinary memory, as the reference for nominal images.
    std::vector<int16_t> scalar_map(s.map_values(), CANARY);
    MotionVariant{false}.in(kernels)(s.oth(), s.cur(), scalar_map.data(), rows, stride, width, threshold);

    int16_t *map = s.values();
    std::fill(map, map + s.map_values(), CANARY);
    const size_t image_bytes = s.current.size();
    const uint64_t hash_c = testsupport::hash_bytes(s.cur(), image_bytes);
    const uint64_t hash_o = testsupport::hash_bytes(s.oth(), image_bytes);
    run_simd_slot(kernels, s.oth(), s.cur(), map, rows, stride, width, threshold);
    EXPECT_EQ(testsupport::hash_bytes(s.cur(), image_bytes), hash_c) << "current changed";
    EXPECT_EQ(testsupport::hash_bytes(s.oth(), image_bytes), hash_o) << "other changed";
    if (kernels.level != SIMD_LEVEL_MMX) {
        GuardedBuffer mmx_map(s.map.size(), s.map_guard);
        int16_t *reference = mmx_map.as<int16_t>();
        std::fill(reference, reference + s.map_values(), CANARY);
        motion_detect_mmx(s.oth(), s.cur(), reference, rows, stride, width, threshold);
        expect_same_map(reference, map, s.map_values(), stride);
    }

    const std::vector<bool> ok = writable(rows, stride, width);
    for (size_t k = 0; k < ok.size(); ++k)
        if (!ok[k] && map[k] != CANARY) {
            ADD_FAILURE() << "wrote map entry " << k << " (row " << k / stride << ", column " << k % stride << ")";
            break;
        }

    const std::vector<int> d = motionref::differences(s.oth(), s.cur(), rows, stride, width,
                                                      motionref::saturated_difference);
    const std::vector<int> m = motionref::cross_means(d, rows, width);
    const int16_t *diff = map + (size_t)(rows + 1) * stride;
    for (int x = 0; x < width; ++x) {
        if (map[(size_t)rows * stride + x] != 0 || diff[(size_t)rows * stride + x] != 0) {
            ADD_FAILURE() << "zero rows not cleared at x=" << x;
            break;
        }
    }
    for (int i = 0; i < rows; ++i)
        for (int x = 0; x < width; ++x) {
            const size_t k = (size_t)i * width + x;
            const int got = map[(size_t)i * stride + x];
            picture[k] = got;
            std::ostringstream at;
            at << "x=" << x << " y=" << i << " m=" << m[k] << ": ";
            if (diff[(size_t)i * stride + x] != d[k]) {
                ADD_FAILURE() << at.str() << "difference expected " << d[k] << ", got " << diff[(size_t)i * stride + x];
                return picture;
            }
            const int scalar = range == Range::NOMINAL ? scalar_map[(size_t)i * stride + x] : motionref::curve(m[k], threshold);
            const std::string fault = outside_bound(got, scalar, m[k], threshold);
            if (!fault.empty()) {
                ADD_FAILURE() << at.str() << fault << ": scalar " << scalar << ", got " << got;
                return picture;
            }
            if (got != simd_curve(m[k], threshold)) {
                ADD_FAILURE() << at.str() << "weight expected " << simd_curve(m[k], threshold) << ", got " << got;
                return picture;
            }
        }
    return picture;
}

struct Shape {
    int width, rows;
};

std::vector<Shape> shapes() {
    std::vector<Shape> out;
    for (int w = 1; w <= 17; ++w)
        for (int h : {1, 2, 3, 4, 5, 6, 19})
            out.push_back({w, h});
    for (int w : {31, 32, 33})
        for (int h : {1, 2, 3, 4, 5, 6, 40})
            out.push_back({w, h});
    for (int w : {719, 720, 721, 1919, 1920, 1921})
        for (int h : {1, 2, 3})
            out.push_back({w, h});
    return out;
}

// Every shape with stride == width, width + 1, G, and width + odd padding, images and map
// against the trailing and the leading guard; the picture weights must not depend on the
// stride.
void sweep(const LevelKernels &kernels, Range range) {
    const uint64_t seed = testsupport::test_seed();
    for (const Shape &shape : shapes()) {
        const int g = (shape.width + 3) & ~3;
        std::vector<int> strides = {shape.width, shape.width + 1, shape.width + 3 + 2 * (int)(seed % 3)};
        if (g > shape.width + 1)
            strides.push_back(g);
        for (int gi = 0; gi < 2; ++gi) {
            const GuardAt at = gi ? GuardAt::START : GuardAt::END;
            Rng rng(seed + 1000 * shape.width + 10 * shape.rows + gi);
            const int threshold = rng.range(1, 256);
            std::vector<int> first;
            for (int stride : strides) {
                std::ostringstream trace;
                trace << "motion_simd/" << level_name(kernels.level) << " w=" << shape.width << " h=" << shape.rows
                      << " stride=" << stride
                      << " range=" << testsupport::range_name(range) << " threshold=" << threshold
                      << " guard=" << (gi ? "start" : "end") << " seed=" << seed;
                SCOPED_TRACE(trace.str());
                GuardedScene s(shape.rows, shape.width, stride, at);
                // Same picture for every stride: the generator restarts, padding comes after.
                Rng picture_rng(seed + 7 * shape.width + shape.rows + gi);
                GuardedScene packed(shape.rows, shape.width, shape.width, GuardAt::END);
                fill(packed, picture_rng, range, threshold);
                for (int i = 0; i < shape.rows; ++i) {
                    for (int x = 0; x < stride; ++x) {
                        const size_t k = (size_t)i * stride + x;
                        if (x < shape.width) {
                            s.cur()[k] = packed.cur()[(size_t)i * shape.width + x];
                            s.oth()[k] = packed.oth()[(size_t)i * shape.width + x];
                        } else {
                            s.cur()[k] = {(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
                            s.oth()[k] = {(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
                        }
                    }
                }
                const std::vector<int> picture = check_scene(kernels, s, range, threshold);
                if (first.empty())
                    first = picture;
                else
                    ASSERT_EQ(picture, first) << "weights depend on the stride";
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

TEST_P(MotionSimd, NominalImagesMatchTheScalarSlot) { sweep(kernels(), Range::NOMINAL); }
TEST_P(MotionSimd, FullRangeImagesSaturate) { sweep(kernels(), Range::FULL); }
TEST_P(MotionSimd, ExtremeOnlyImagesSaturate) { sweep(kernels(), Range::EXTREME); }

// Identical images: 0 in every weight column the kernel writes, 0..G-1 when rows have room.
TEST_P(MotionSimd, IdenticalImagesAreStillInEveryWrittenColumn) {
    Rng rng(testsupport::test_seed());
    for (int width : {1, 5, 8, 13}) {
        for (int stride : {width, width + 4}) {
            SCOPED_TRACE("w=" + std::to_string(width) + " stride=" + std::to_string(stride));
            const int rows = 4, written = roomy(stride, width) ? (width + 3) & ~3 : width;
            GuardedScene s(rows, width, stride, GuardAt::END);
            for (int k = 0; k < rows * stride; ++k)
                s.cur()[k] = s.oth()[k] = {(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
            std::fill(s.values(), s.values() + s.map_values(), CANARY);
            run_simd_slot(kernels(), s.oth(), s.cur(), s.values(), rows, stride, width, 1);
            for (int i = 0; i < rows; ++i)
                for (int x = 0; x < written; ++x)
                    ASSERT_EQ(s.values()[i * stride + x], 0) << "x=" << x << " y=" << i;
        }
    }
}

// The store reuses a map computed against the next frame: the result must not depend on
// which image is `other`, also where differences saturate.
TEST_P(MotionSimd, SwappingImagesGivesTheSameMap) {
    const uint64_t seed = testsupport::test_seed();
    Rng rng(seed);
    for (int stride : {13, 15}) {
        SCOPED_TRACE("stride " + std::to_string(stride) + " seed " + std::to_string(seed));
        const int rows = 6, width = 13;
        GuardedScene s(rows, width, stride, GuardAt::END);
        fill(s, rng, Range::FULL, 7);
        std::vector<int16_t> a(s.map_values(), CANARY), b(s.map_values(), CANARY);
        run_simd_slot(kernels(), s.oth(), s.cur(), a.data(), rows, stride, width, 7);
        run_simd_slot(kernels(), s.cur(), s.oth(), b.data(), rows, stride, width, 7);
        EXPECT_EQ(a, b);
    }
}

// Small pictures with known weights.
TEST_P(MotionSimd, WorkedExamples) {
    struct Case {
        const char *name;
        int width, rows, stride, threshold;
        PIXEL_YC current, other;  // of every pixel in `region`, the rest identical and zero
        bool whole;               // the whole picture differs, else only pixel (2, 2)
        int centre_low, centre_high, cross;  // weight range of the pixel(s), weight of the lone pixel's cross
    } cases[] = {
        {"lone pixel of 100", 6, 5, 9, 24, {100, 0, 0}, {0, 0, 0}, false, 278, 278, 278},
        {"lone pixel of 100, stride == width", 5, 5, 5, 24, {100, 0, 0}, {0, 0, 0}, false, 278, 278, 278},
        {"threshold 1, m = 9", 7, 3, 8, 1, {0, 9, 0}, {0, 0, 0}, true, 4096, 4096, 0},
        {"threshold 1, m = 8", 7, 3, 8, 1, {0, 0, -8}, {0, 0, 0}, true, 4094, 4096, 0},
        {"y 20000 vs -20000", 6, 5, 11, 24, {20000, 0, 0}, {-20000, 0, 0}, false, 4096, 4096, 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuardedScene s(c.rows, c.width, c.stride, GuardAt::END);
        std::memset(s.cur(), 0, s.current.size());
        std::memset(s.oth(), 0, s.other.size());
        for (int i = 0; i < c.rows; ++i)
            for (int x = 0; x < c.width; ++x)
                if (c.whole || (x == 2 && i == 2)) {
                    s.cur()[i * c.stride + x] = c.current;
                    s.oth()[i * c.stride + x] = c.other;
                }
        run_simd_slot(kernels(), s.oth(), s.cur(), s.values(), c.rows, c.stride, c.width, c.threshold);
        for (int i = 0; i < c.rows; ++i)
            for (int x = 0; x < c.width; ++x) {
                const int w = s.values()[i * c.stride + x];
                const int distance = std::abs(x - 2) + std::abs(i - 2);
                if (c.whole || distance == 0) {
                    EXPECT_GE(w, c.centre_low) << "x=" << x << " y=" << i;
                    EXPECT_LE(w, c.centre_high) << "x=" << x << " y=" << i;
                } else {
                    EXPECT_EQ(w, distance == 1 ? c.cross : 0) << "x=" << x << " y=" << i;
                }
            }
    }
}

// Width 5 with room: weights in columns 0..7, and column 4 sees no right neighbour even
// though the images differ wildly in column 5.
TEST_P(MotionSimd, Width5WritesEightColumnsAndIgnoresThePadding) {
    const int rows = 3, width = 5, stride = 12;
    GuardedScene s(rows, width, stride, GuardAt::END);
    std::memset(s.cur(), 0, s.current.size());
    std::memset(s.oth(), 0, s.other.size());
    for (int i = 0; i < rows; ++i) {
        s.cur()[i * stride + 5] = {30000, 30000, 30000};
        s.oth()[i * stride + 5] = {-30000, -30000, -30000};
    }
    s.cur()[stride + 4].y = 100;  // lone pixel at the right edge: m = 50
    std::fill(s.values(), s.values() + s.map_values(), CANARY);
    run_simd_slot(kernels(), s.oth(), s.cur(), s.values(), rows, stride, width, 24);
    for (int i = 0; i < rows; ++i) {
        for (int x = 0; x < 8; ++x)
            EXPECT_NE(s.values()[i * stride + x], CANARY) << "x=" << x << " y=" << i;
        for (int x = 8; x < stride; ++x)
            EXPECT_EQ(s.values()[i * stride + x], CANARY) << "x=" << x << " y=" << i;
        for (int x = 0; x < width; ++x) {
            const int expected = (x == 4 && i <= 2) || (x == 3 && i == 1) ? 278 : 0;
            EXPECT_EQ(s.values()[i * stride + x], expected) << "x=" << x << " y=" << i;
        }
    }
}

// Zero rows only: the first G (with room) or width entries of both become 0.
TEST_P(MotionSimd, NoRowsClearsOnlyTheZeroRows) {
    for (int stride : {5, 6, 9}) {
        SCOPED_TRACE("stride " + std::to_string(stride));
        const int width = 5;
        for (GuardAt at : {GuardAt::END, GuardAt::START}) {
            GuardedScene s(0, width, stride, at);
            std::fill(s.values(), s.values() + s.map_values(), CANARY);
            run_simd_slot(kernels(), s.oth(), s.cur(), s.values(), 0, stride, width, 24);
            const int written = roomy(stride, width) ? 8 : width;
            for (int row = 0; row < 2; ++row)
                for (int x = 0; x < stride; ++x)
                    EXPECT_EQ(s.values()[row * stride + x], x < written ? 0 : CANARY) << "row " << row << " x=" << x;
        }
    }
}

// Every threshold over its whole curve, m = 0 .. 8*threshold + 1 and a few beyond, each m on
// a vertical pair of pixels so that its cross holds m twice: the weight is this processor's
// single-precision curve, the same at every width, so no variant's factor or rounding can
// drift from the others.
TEST_P(MotionSimd, CurveOverEveryThresholdIsTheSameAtEveryWidth) {
    for (int t = 1; t <= 256; ++t) {
        const std::vector<int> ms = motionref::curve_points(t);
        const int rows = 2, width = 2 * (int)ms.size(), stride = width + 1;
        std::vector<PIXEL_YC> current((size_t)rows * stride), other(current.size());
        for (size_t j = 0; j < ms.size(); ++j)
            for (int i = 0; i < rows; ++i)
                current[(size_t)i * stride + 2 * j].y = (int16_t)ms[j];
        std::vector<int16_t> map(2 * (size_t)(rows + 1) * stride, CANARY);
        run_simd_slot(kernels(), other.data(), current.data(), map.data(), rows, stride, width, t);
        for (size_t j = 0; j < ms.size(); ++j)
            ASSERT_EQ(map[2 * j], simd_curve(ms[j], t)) << level_name(GetParam()) << " threshold " << t << " m "
                                                        << ms[j];
    }
}

// The tests that hold a wider variant to the MMX one, at the widths above MMX only: the MMX
// variant against itself would prove nothing.
class MotionSimdAboveMmx : public MotionSimd {};

std::vector<int> levels_above_mmx() {
    std::vector<int> levels = testsupport::all_levels();
    levels.erase(std::remove(levels.begin(), levels.end(), (int)SIMD_LEVEL_MMX), levels.end());
    return levels;
}

// Sets the SSE rounding mode (MXCSR bits 13..14) for a scope and puts the old one back.
struct RoundingMode {
    unsigned saved;
    __attribute__((target("sse"))) explicit RoundingMode(unsigned mode) : saved(_mm_getcsr()) {
        _mm_setcsr((saved & ~0x6000u) | mode);
    }
    __attribute__((target("sse"))) ~RoundingMode() { _mm_setcsr(saved); }
};

// The curve is converted in the processor's current rounding mode, and every product is
// rounded in it too: under each of the four modes a wider variant must still give the MMX
// variant's map, packed rows and padded rows alike.
TEST_P(MotionSimdAboveMmx, EveryRoundingModeGivesTheMmxMap) {
    const uint64_t seed = testsupport::test_seed();
    Rng rng(seed);
    const char *modes[] = {"nearest", "down", "up", "toward zero"};
    for (unsigned mode = 0; mode < 4; ++mode)
        for (int stride : {37, 42}) {
            const int rows = 9, width = 37, threshold = rng.range(1, 256);
            SCOPED_TRACE(std::string(modes[mode]) + " stride " + std::to_string(stride) + " threshold " +
                         std::to_string(threshold) + " seed " + std::to_string(seed));
            GuardedScene s(rows, width, stride, GuardAt::END);
            fill(s, rng, Range::NOMINAL, threshold);
            std::vector<int16_t> mmx(s.map_values(), CANARY);
            std::fill(s.values(), s.values() + s.map_values(), CANARY);
            {
                const RoundingMode scope(mode << 13);
                motion_detect_mmx(s.oth(), s.cur(), mmx.data(), rows, stride, width, threshold);
                run_simd_slot(kernels(), s.oth(), s.cur(), s.values(), rows, stride, width, threshold);
            }
            expect_same_map(mmx.data(), s.values(), s.map_values(), stride);
        }
}

INSTANTIATE_TEST_SUITE_P(Widths, MotionSimd, ::testing::ValuesIn(testsupport::all_levels()),
                         testsupport::level_param_name);
INSTANTIATE_TEST_SUITE_P(Widths, MotionSimdAboveMmx, ::testing::ValuesIn(levels_above_mmx()),
                         testsupport::level_param_name);

}  // namespace
