// The scalar motion kernel: the factor, the weight curve at its worked points and over every
// threshold, the cross rank on small pictures, the difference rule, and what it may write.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "motion/motion_kernel.h"
#include "motion_reference.h"
#include "tests/support/guarded.h"
#include "tests/support/kernel_check.h"

namespace {

using testsupport::Rng;

constexpr int MARGIN = 64;  // canary values before and after the map buffer
using testsupport::CANARY;

// Two images and a map buffer between canary margins.
struct Scene {
    int rows, width, stride;
    std::vector<PIXEL_YC> other, current;
    std::vector<int16_t> buffer;

    Scene(int rows_, int width_, int stride_ = 0)
        : rows(rows_), width(width_), stride(stride_ ? stride_ : width_), other((size_t)rows * stride),
          current(other.size()), buffer(2 * MARGIN + 2 * (size_t)(rows + 1) * stride, CANARY) {}

    int16_t *map() { return buffer.data() + MARGIN; }
    int weight(int x, int i) { return map()[(size_t)i * stride + x]; }
    int difference(int x, int i) { return map()[(size_t)(rows + 1 + i) * stride + x]; }
    PIXEL_YC &cur(int x, int i) { return current[(size_t)i * stride + x]; }
    PIXEL_YC &oth(int x, int i) { return other[(size_t)i * stride + x]; }
    // Pixel (x, i) differs by d (0..32767) in y.
    void differ(int x, int i, int d) {
        cur(x, i).y = (int16_t)d;
        oth(x, i).y = 0;
    }
    void run(int threshold) { motion_detect(other.data(), current.data(), map(), rows, stride, width, threshold); }
};

// Random nominal pictures, the same in both images except where a test sets differences.
void fill_still(Scene &s, Rng &rng) {
    for (int i = 0; i < s.rows; ++i)
        for (int x = 0; x < s.width; ++x)
            s.cur(x, i) = s.oth(x, i) = {(int16_t)rng.range(0, 4096), (int16_t)rng.range(-2048, 2048),
                                         (int16_t)rng.range(-2048, 2048)};
}

// Compares the weight plane with a picture of letters ('.' is 0).
void expect_weights(Scene &s, const std::vector<std::string> &picture, std::map<char, int> value) {
    value['.'] = 0;
    ASSERT_EQ((int)picture.size(), s.rows);
    for (int i = 0; i < s.rows; ++i)
        for (int x = 0; x < s.width; ++x)
            EXPECT_EQ(s.weight(x, i), value.at(picture[i][x])) << "x=" << x << " y=" << i;
}

TEST(MotionFactor, WorkedValuesAndEveryThreshold) {
    EXPECT_EQ(motion_factor(1), 64.0f);
    EXPECT_EQ(motion_factor(24), 0.1111111119389534f);
    EXPECT_EQ(motion_factor(256), 0.0009765625f);
    for (int t = 1; t <= 256; ++t)
        EXPECT_EQ(motion_factor(t), (float)(64.0 / (double)(t * t))) << "threshold " << t;
}

// The 32-bit build divides on the x87: its result must not depend on whether the quotient
// is first held with 24, 53 or 64 mantissa bits.
TEST(MotionFactor, SameWhateverTheQuotientPrecision) {
    for (int t = 1; t <= 256; ++t) {
        const int q2 = 64 * t * t;
        const float wanted = (float)(4096.0 / (double)q2);
        EXPECT_EQ((float)(double)(4096.0L / (long double)q2), wanted) << "threshold " << t;
        // Stored, so that the 32-bit build compares the rounded float and not the x87
        // register, which may hold more bits than the float it stands for.
        volatile float single = 4096.0f / (float)q2;
        EXPECT_EQ(single, wanted) << "threshold " << t;
    }
}

struct CurvePoint {
    int threshold, m, weight;
};

// A whole picture differing by m gives every pixel a cross with at least two values of m.
TEST(MotionDetect, WorkedWeights) {
    const CurvePoint points[] = {
        {1, 0, 0},        {1, 1, 64},       {1, 2, 256},       {1, 7, 3136},      {1, 8, 4096},
        {24, 2, 0},       {24, 3, 1},       {24, 48, 256},     {24, 96, 1024},    {24, 100, 1111},
        {24, 191, 4053},  {24, 192, 4096},  {256, 22, 0},      {256, 23, 1},      {256, 1024, 1024},
        {256, 2047, 4092}, {256, 2048, 4096}, {171, 515, 581},  {219, 1527, 3111},
    };
    for (const CurvePoint &p : points) {
        SCOPED_TRACE("threshold " + std::to_string(p.threshold) + " m " + std::to_string(p.m));
        Scene s(3, 4);
        for (int i = 0; i < 3; ++i)
            for (int x = 0; x < 4; ++x)
                s.differ(x, i, p.m);
        s.run(p.threshold);
        for (int i = 0; i < 3; ++i)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(s.weight(x, i), p.weight) << "x=" << x << " y=" << i;
    }
}

// Every threshold, every m up to 8*threshold + 1 and a few beyond: the weight equals the
// curve in IEEE double, never falls as m grows, and is 4096 exactly from m = 8*threshold.
// Row pairs of m at even columns: the cross of the upper one holds m twice and zeros.
TEST(MotionDetect, CurveOverEveryThreshold) {
    for (int t = 1; t <= 256; ++t) {
        const std::vector<int> ms = motionref::curve_points(t);
        Scene s(2, 2 * (int)ms.size());
        for (size_t j = 0; j < ms.size(); ++j) {
            s.differ(2 * (int)j, 0, ms[j]);
            s.differ(2 * (int)j, 1, ms[j]);
        }
        s.run(t);
        int previous = 0;
        for (size_t j = 0; j < ms.size(); ++j) {
            const int m = ms[j], w = s.weight(2 * (int)j, 0);
            ASSERT_EQ(w, motionref::curve(m, t)) << "threshold " << t << " m " << m;
            ASSERT_GE(w, previous) << "threshold " << t << " m " << m;
            ASSERT_EQ(w == 4096, m >= 8 * t) << "threshold " << t << " m " << m;
            previous = w;
        }
    }
}

TEST(MotionDetect, LonePixelSpreadsHalfItsDifferenceToItsCross) {
    Rng rng(1);
    Scene s(5, 6, 9);
    fill_still(s, rng);
    s.cur(2, 2).y = (int16_t)(s.oth(2, 2).y + (s.oth(2, 2).y > 2000 ? -100 : 100));
    s.run(24);
    expect_weights(s, {"......",  //
                       "..a...",  //
                       ".aaa..",  //
                       "..a...",  //
                       "......"},
                   {{'a', 278}});
}

TEST(MotionDetect, VerticalPairCountsFully) {
    Scene s(6, 7);
    s.differ(3, 2, 100);
    s.differ(3, 3, 100);
    s.run(24);
    expect_weights(s, {".......",  //
                       "...a...",  //
                       "..aba..",  //
                       "..aba..",  //
                       "...a...",  //
                       "......."},
                   {{'a', 278}, {'b', 1111}});
}

// A uniform difference of 100, in one component or another: every pixel's cross holds at
// least two values of 100 (borders and corners included), except in a 1x1 picture, whose
// cross is the pixel's own difference and four zeros.
TEST(MotionDetect, WholePictureDifference) {
    struct Case {
        int width, rows, stride, component, weight;
    } cases[] = {
        {1, 1, 1, 0, 278},   {1, 1, 4, 1, 278},    {1, 2, 1, 0, 1111}, {2, 1, 2, 2, 1111},
        {1, 5, 3, 1, 1111},  {7, 1, 7, 0, 1111},   {6, 5, 9, 2, 1111}, {5, 4, 5, 0, 1111},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("w=" + std::to_string(c.width) + " h=" + std::to_string(c.rows) +
                     " component " + std::to_string(c.component));
        Scene s(c.rows, c.width, c.stride);
        for (int i = 0; i < c.rows; ++i)
            for (int x = 0; x < c.width; ++x) {
                int16_t *cv = &s.cur(x, i).y, *ov = &s.oth(x, i).y;
                cv[c.component] = 50;
                ov[c.component] = -50;
            }
        s.run(24);
        for (int i = 0; i < c.rows; ++i)
            for (int x = 0; x < c.width; ++x) {
                EXPECT_EQ(s.difference(x, i), 100) << "x=" << x << " y=" << i;
                EXPECT_EQ(s.weight(x, i), c.weight) << "x=" << x << " y=" << i;
            }
    }
}

// Component differences: the largest counts; 4096 is the widest nominal one; beyond 32767
// the 16-bit narrowing makes a difference negative, so it ranks below the others.
TEST(MotionDetect, DifferenceRule) {
    struct Case {
        const char *name;
        PIXEL_YC current, other;
        int difference;
        int weight;  // of the pixel and its four neighbours, threshold 256
    } cases[] = {
        {"cb -2048 vs 2048", {100, -2048, 7}, {100, 2048, 7}, 4096, 4096},  // m = 2048 = 8*256
        {"largest of three", {10, 30, -700}, {20, 10, 0}, 700, 120},  // m = 350
        {"y 20000 vs -20000", {20000, 5, 5}, {-20000, 5, 5}, 0, 0},
        {"y 40000 beside cr 1000", {20000, 0, 500}, {-20000, 0, -500}, 1000, 244},  // m = 500
        {"every component beyond 32767", {20000, 20000, 20000}, {-20000, -20000, -20000}, -25536, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(3, 3);
        s.cur(1, 1) = c.current;
        s.oth(1, 1) = c.other;
        s.run(256);
        EXPECT_EQ(s.difference(1, 1), c.difference);
        const std::vector<std::string> picture = {".a.", "aaa", ".a."};
        expect_weights(s, picture, {{'a', c.weight}});
    }
}

// Random images, nominal and full 16-bit ranges, against the sorting reference.
TEST(MotionDetect, MatchesReferenceOnRandomImages) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const int sizes[][3] = {{1, 1, 1}, {1, 7, 2}, {9, 1, 9}, {13, 6, 16}, {33, 5, 33}, {64, 3, 71}};
    for (bool full : {false, true})
        for (const auto &size : sizes) {
            const int width = size[0], rows = size[1], stride = size[2];
            const int threshold = rng.range(1, 256);
            SCOPED_TRACE(std::string(full ? "full" : "nominal") + " w=" + std::to_string(width) +
                         " h=" + std::to_string(rows) + " threshold " + std::to_string(threshold));
            Scene s(rows, width, stride);
            const int noise = rng.range(1, 16 * threshold);
            for (int i = 0; i < rows; ++i)
                for (int x = 0; x < width; ++x) {
                    PIXEL_YC &c = s.cur(x, i), &o = s.oth(x, i);
                    if (full) {
                        c = {(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
                        o = {(int16_t)rng.next(), (int16_t)rng.next(), (int16_t)rng.next()};
                    } else {
                        c = {(int16_t)rng.range(0, 4096), (int16_t)rng.range(-2048, 2048),
                             (int16_t)rng.range(-2048, 2048)};
                        o = {(int16_t)std::clamp(c.y + rng.range(-noise, noise), 0, 4096),
                             (int16_t)std::clamp(c.cb + rng.range(-noise, noise), -2048, 2048), c.cr};
                    }
                }
            s.run(threshold);
            const std::vector<int> d = motionref::differences(s.other.data(), s.current.data(), rows, stride,
                                                              width, motionref::wrapped_difference);
            const std::vector<int> m = motionref::cross_means(d, rows, width);
            for (int i = 0; i < rows; ++i)
                for (int x = 0; x < width; ++x) {
                    const size_t k = (size_t)i * width + x;
                    ASSERT_EQ(s.difference(x, i), d[k]) << "x=" << x << " y=" << i;
                    ASSERT_EQ(s.weight(x, i), motionref::curve(m[k], threshold))
                        << "x=" << x << " y=" << i << " m=" << m[k];
                }
        }
}

TEST(MotionDetect, SwappingImagesGivesTheSameBuffer) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    for (bool full : {false, true}) {
        Scene a(7, 11, 13), b(7, 11, 13);
        for (size_t k = 0; k < a.current.size(); ++k) {
            const int low = full ? -32768 : 0, high = full ? 32767 : 4096;
            a.current[k] = {(int16_t)rng.range(low, high), (int16_t)rng.range(low, high), (int16_t)rng.range(low, high)};
            a.other[k] = {(int16_t)rng.range(low, high), (int16_t)rng.range(low, high), (int16_t)rng.range(low, high)};
        }
        b.current = a.other;
        b.other = a.current;
        a.run(5);
        b.run(5);
        EXPECT_EQ(a.buffer, b.buffer) << (full ? "full range" : "nominal range");
    }
}

TEST(MotionDetect, IdenticalImagesAreStill) {
    Rng rng(7);
    Scene s(6, 10, 12);
    fill_still(s, rng);
    s.run(1);
    for (int i = 0; i < s.rows; ++i)
        for (int x = 0; x < s.width; ++x)
            ASSERT_EQ(s.weight(x, i), 0) << "x=" << x << " y=" << i;
}

// Written: columns 0..width-1 of the weight and difference rows and of both zero rows.
// Everything else, padding columns and the memory around the buffer, keeps its canary.
TEST(MotionDetect, WritesOnlyPictureColumnsAndZeroRows) {
    Rng rng(11);
    for (int rows : {0, 1, 4}) {
        SCOPED_TRACE("rows " + std::to_string(rows));
        const int width = 5, stride = 8;
        Scene s(rows, width, stride);
        for (PIXEL_YC &p : s.current)
            p = {(int16_t)rng.range(0, 4096), 0, 0};
        s.run(24);
        for (int k = 0; k < MARGIN; ++k) {
            ASSERT_EQ(s.buffer[k], CANARY);
            ASSERT_EQ(s.buffer[s.buffer.size() - 1 - k], CANARY);
        }
        for (int row = 0; row < 2 * (rows + 1); ++row)
            for (int x = 0; x < stride; ++x) {
                const int16_t value = s.map()[row * stride + x];
                if (x >= width)
                    EXPECT_EQ(value, CANARY) << "row " << row << " x=" << x;
                else if (row == rows || row == 2 * rows + 1)
                    EXPECT_EQ(value, 0) << "zero row " << row << " x=" << x;
                else
                    EXPECT_NE(value, CANARY) << "row " << row << " x=" << x;
            }
    }
}

}  // namespace
