// The low-pass kernels against the filter rule: margins, band edges, clamped margins,
// degenerate sizes and known outputs. Every case with nominal values runs on all fourteen
// kernels, the SIMD ones on every register width, since the SIMD kernels must give the scalar
// image there; the wrap-around and the full-range reference checks are for the scalar kernels.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "tests/kernels/lowpass_test_support.h"

namespace {

using namespace lowpass_testing;

TEST(LowpassCoefficients, MatchTheFilterDesign) {
    for (int t = 0; t < 7; ++t) {
        const int m = t + 1;
        SCOPED_TRACE("taps=" + std::to_string(2 * m + 1));
        int sum = 0, alternating = 0;
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(lowpass_coefficients[t][j], COEFFICIENTS[t][j]) << "a" << j;
            const int weight = j == 0 ? 1 : 2;
            sum += weight * lowpass_coefficients[t][j];
            alternating += (j % 2 ? -weight : weight) * lowpass_coefficients[t][j];
        }
        EXPECT_EQ(sum, 32768);
        // The row-alternating pattern is cancelled: exactly for most lengths, to 4/32768 else.
        EXPECT_EQ(alternating, (m == 3 || m == 5) ? 4 : 0);
    }
}

// A kernel and the register width it runs on; the width only matters to the SIMD kernels.
struct LowpassCase {
    LowpassVariant variant;
    int level;
};

void PrintTo(const LowpassCase &c, std::ostream *os) { *os << c.variant.name() << " at " << level_name(c.level); }

class LowpassSlot : public testing::TestWithParam<LowpassCase> {
  protected:
    LowpassSlot() : kernels_(GetParam().level) {}
    void SetUp() override {
        if (simd() && !level_available(GetParam().level))
            GTEST_SKIP() << "this processor lacks " << level_name(GetParam().level);
    }

    const LowpassVariant &variant() const { return GetParam().variant; }
    int taps() const { return variant().taps; }
    bool simd() const { return variant().simd; }

    // Runs the kernel (a SIMD one through the register-state check); checks that src is left
    // as it was and that the result is 0.
    void run(GuardedImage &dst, const GuardedImage &src, int rows, int top, int bottom, int width) {
        const uint64_t before = src.hash();
        const LowpassKernel kernel = variant().in(kernels_);
        auto call = [&] { EXPECT_EQ(kernel(dst.pixels, src.pixels, rows, top, bottom, dst.stride, width), 0); };
        if (simd())
            testsupport::checked_call(variant().name(), call);
        else
            call();
        EXPECT_EQ(src.hash(), before) << "source written";
    }
    // The expected image for nominal input: the scalar rule, canaries elsewhere.
    void expect_rule(const GuardedImage &dst, const GuardedImage &src, int rows, int top, int bottom,
                     int width) {
        std::unique_ptr<GuardedImage> expected = dst.blank_like();
        reference_lowpass(*expected, src, rows, top, bottom, width, taps(), false);
        EXPECT_TRUE(same_image(*expected, dst));
    }

  private:
    LevelKernels kernels_;
};

// Every scalar kernel once, every SIMD kernel once per register width.
std::vector<LowpassCase> slots_and_levels() {
    std::vector<LowpassCase> all;
    for (const LowpassVariant &v : testsupport::lowpass_variants()) {
        if (!v.simd)
            all.push_back({v, SIMD_LEVEL_MMX});
        else
            for (int level : LEVELS)
                all.push_back({v, level});
    }
    return all;
}

TEST_P(LowpassSlot, NonPositiveRowsTouchNothing) {
    for (int rows : {0, -1, INT_MIN}) {
        SCOPED_TRACE("rows=" + std::to_string(rows));
        GuardedImage src(2, 4, GuardAt::END), dst(2, 4, GuardAt::START);
        Rng rng(7);
        fill_random(src, Range::FULL, rng);
        const uint64_t dst_before = dst.hash();
        if (simd()) {
            // Leave the MMX state in use, so that only the kernel's own EMMS can empty it.
            // No clobber is named: nothing in this file keeps values in MMX registers, and
            // the 32-bit baseline build does not know them.
            __asm__ __volatile__("pxor %%mm0, %%mm0" ::: "memory");
            ASSERT_NE(testsupport::x87_tag_word(), 0xFFFFu);
        }
        run(dst, src, rows, 0, 0, 4);
        EXPECT_EQ(dst.hash(), dst_before);
    }
}

// rows 10, top 2, bottom 3: rows 0, 1, 7, 8, 9 are copied whole and never read as taps;
// rows 2..6 are filtered as a picture of their own.
TEST_P(LowpassSlot, MarginRowsAreCopiedWholeAndNeverTapped) {
    const int rows = 10, width = 4, stride = 7;
    GuardedImage src(rows, stride, GuardAt::END), dst(rows, stride, GuardAt::START, 2);
    Rng rng(11);
    fill_random(src, Range::NOMINAL, rng);  // padding and margins hold random values
    for (int i = 2; i <= 6; ++i)
        for (int x = 0; x < width; ++x)
            src.pixels[i * stride + x] = {(int16_t)(100 * i), (int16_t)(-50 * i), (int16_t)(10 * i)};
    run(dst, src, rows, 2, 3, width);
    expect_rule(dst, src, rows, 2, 3, width);
    for (int i : {0, 1, 7, 8, 9})
        for (int p = 0; p < 3 * stride; ++p)
            ASSERT_EQ(dst.values(i)[p], src.values(i)[p]) << "margin row " << i << " value " << p;
    for (int i = 2; i <= 6; ++i)
        for (int p = 3 * width; p < 3 * stride; ++p)
            ASSERT_EQ(dst.values(i)[p], CANARY) << "padding of band row " << i;
    if (taps() == 5) {  // row 6 reads rows 4, 5, 6, 6, 6: 21596*600 + 8192*1100 - 2606*1000
        EXPECT_EQ(dst.pixels[6 * stride].y, 591);
    }

    // The same five rows as a picture of their own give the same band.
    GuardedImage alone(5, stride, GuardAt::END), alone_out(5, stride, GuardAt::END);
    std::copy(src.values(2), src.values(7), alone.values(0));
    run(alone_out, alone, 5, 0, 0, width);
    for (int i = 0; i < 5; ++i)
        for (int p = 0; p < 3 * width; ++p)
            ASSERT_EQ(dst.values(i + 2)[p], alone_out.values(i)[p]) << "band row " << i + 2;
}

TEST_P(LowpassSlot, EmptyBandCopiesEveryRowWhole) {
    const int rows = 6, width = 5, stride = 8;
    const struct {
        int top, bottom;
    } cases[] = {{6, 0},       {7, 0},     {0, 6},       {0, 100},       {3, 3},
                 {4, 5},       {64, 64},   {INT_MAX, 0}, {0, INT_MAX},   {INT_MAX, INT_MAX},
                 {INT_MIN, 6}, {6, INT_MIN}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "top=" << c.top << " bottom=" << c.bottom);
        GuardedImage src(rows, stride, GuardAt::END), dst(rows, stride, GuardAt::START, 1);
        Rng rng(c.top ^ c.bottom);
        fill_random(src, Range::FULL, rng);
        run(dst, src, rows, c.top, c.bottom, width);
        expect_rule(dst, src, rows, c.top, c.bottom, width);
        for (int i = 0; i < rows; ++i)
            ASSERT_TRUE(std::equal(src.values(i), src.values(i) + 3 * stride, dst.values(i))) << "row " << i;
    }
}

TEST_P(LowpassSlot, NegativeMarginsActAsZero) {
    const int rows = 12, width = 3, stride = 4;
    const struct {
        int top, bottom, same_top, same_bottom;
    } cases[] = {{-1, 0, 0, 0}, {0, -5, 0, 0}, {INT_MIN, INT_MIN, 0, 0}, {-64, 2, 0, 2}, {3, INT_MIN, 3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "top=" << c.top << " bottom=" << c.bottom);
        GuardedImage src(rows, stride, GuardAt::END), dst(rows, stride, GuardAt::START),
            same(rows, stride, GuardAt::START);
        Rng rng(5);
        fill_random(src, Range::NOMINAL, rng);
        run(dst, src, rows, c.top, c.bottom, width);
        run(same, src, rows, c.same_top, c.same_bottom, width);
        EXPECT_TRUE(same_image(same, dst));
        expect_rule(dst, src, rows, c.top, c.bottom, width);
    }
}

TEST_P(LowpassSlot, BandOfOneRowComesOutAsItWent) {
    const struct {
        int rows, top, bottom;
    } cases[] = {{1, 0, 0}, {5, 2, 2}, {5, 4, 0}, {5, 0, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "rows=" << c.rows << " top=" << c.top << " bottom=" << c.bottom);
        GuardedImage src(c.rows, 7, GuardAt::END), dst(c.rows, 7, GuardAt::START);
        Rng rng(3);
        fill_random(src, Range::NOMINAL, rng);
        run(dst, src, c.rows, c.top, c.bottom, 7);
        EXPECT_TRUE(same_image(src, dst));
    }
}

TEST_P(LowpassSlot, ConstantImageComesOutUnchanged) {
    const PIXEL_YC constants[] = {{0, 0, 0}, {4096, -2048, 2048}, {1, -1, 2047}, {2345, 17, -1999}};
    for (const PIXEL_YC &c : constants) {
        SCOPED_TRACE(testing::Message() << "value=(" << c.y << "," << c.cb << "," << c.cr << ")");
        GuardedImage src(17, 9, GuardAt::END), dst(17, 9, GuardAt::START);
        std::fill(src.pixels, src.pixels + 17 * 9, c);
        run(dst, src, 17, 0, 0, 9);
        EXPECT_TRUE(same_image(src, dst));
    }
}

TEST_P(LowpassSlot, AlternatingRowsAreCancelled) {
    const int rows = 40, width = 6, m = (taps() - 1) / 2;
    GuardedImage src(rows, width, GuardAt::END), dst(rows, width, GuardAt::START);
    for (int i = 0; i < rows; ++i)
        std::fill(src.values(i), src.values(i) + 3 * width, (int16_t)(i % 2 ? 3000 : 1000));
    run(dst, src, rows, 0, 0, width);
    expect_rule(dst, src, rows, 0, 0, width);
    for (int p = 0; p < 3 * width; ++p) {
        ASSERT_EQ(dst.values(0)[p], 1500);
        ASSERT_EQ(dst.values(39)[p], 2500);
        for (int i = m; i <= 39 - m; ++i)
            ASSERT_EQ(dst.values(i)[p], 2000) << "row " << i;
        if (taps() == 5) {
            ASSERT_EQ(dst.values(1)[p], 2159);
            ASSERT_EQ(dst.values(38)[p], 1841);
        }
    }
}

TEST_P(LowpassSlot, ZeroWidthWritesOnlyMarginRows) {
    const int rows = 6, stride = 5;
    GuardedImage src(rows, stride, GuardAt::END), dst(rows, stride, GuardAt::START, 1);
    Rng rng(9);
    fill_random(src, Range::NOMINAL, rng);
    run(dst, src, rows, 1, 2, 0);
    expect_rule(dst, src, rows, 1, 2, 0);
    for (int i = 1; i < 4; ++i)
        for (int p = 0; p < 3 * stride; ++p)
            ASSERT_EQ(dst.values(i)[p], CANARY) << "band row " << i;
}

INSTANTIATE_TEST_SUITE_P(AllSlots, LowpassSlot, testing::ValuesIn(slots_and_levels()),
                         [](const testing::TestParamInfo<LowpassCase> &info) {
                             const LowpassVariant &v = info.param.variant;
                             return v.name() +
                                    (v.simd ? std::string("_") + level_name(info.param.level) : std::string());
                         });

// X = 32767, P1 = 32767 + 32767, P2 = -32768 + -32768: S >> 15 = 43191, kept as -22345.
TEST(LowpassScalar, ResultWrapsPastSixteenBits) {
    GuardedImage src(5, 2, GuardAt::END), dst(5, 2, GuardAt::START);
    for (int i = 0; i < 5; ++i)
        std::fill(src.values(i), src.values(i) + 6, (int16_t)(i == 0 || i == 4 ? -32768 : 32767));
    EXPECT_EQ(lowpass5(dst.pixels, src.pixels, 5, 0, 0, 2, 2), 0);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(dst.values(2)[p], -22345) << "value " << p;
}

// The kernels (interior rows take a path of their own) against the rule written out plainly,
// on full-range and nominal images with assorted margins, widths and padding.
TEST(LowpassScalar, EqualsTheRuleOnRandomImages) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed=" + std::to_string(seed) + " (set VANTREL_TEST_SEED to repeat)");
    Rng rng(seed);
    const struct {
        int rows, top, bottom;
    } shapes[] = {{1, 0, 0},  {2, 0, 0},  {7, 0, 0},  {16, 0, 0}, {24, 2, 3},   {24, 5, 1},
                  {31, 0, 9}, {31, 9, 0}, {20, -3, 4}, {20, 4, -3}, {29, 14, 14}, {33, 1, 1}};
    const LevelKernels plain(SIMD_LEVEL_SCALAR);
    for (const LowpassVariant &v : testsupport::lowpass_variants()) {
        if (v.simd)
            continue;
        for (const auto &shape : shapes) {
            for (Range range : {Range::FULL, Range::NOMINAL, Range::EXTREME}) {
                const int width = rng.range(1, 13), stride = width + rng.range(0, 1) * rng.range(1, 5);
                SCOPED_TRACE(testing::Message() << v.name() << " w=" << width << " stride=" << stride
                                                << " rows=" << shape.rows << " top=" << shape.top
                                                << " bottom=" << shape.bottom << " range=" << range_name(range));
                GuardedImage src(shape.rows, stride, GuardAt::END), dst(shape.rows, stride, GuardAt::START, 1),
                    expected(shape.rows, stride, GuardAt::START, 1);
                fill_random(src, range, rng);
                EXPECT_EQ(v.in(plain)(dst.pixels, src.pixels, shape.rows, shape.top, shape.bottom, stride, width), 0);
                reference_lowpass(expected, src, shape.rows, shape.top, shape.bottom, width, v.taps, false);
                ASSERT_TRUE(same_image(expected, dst));
            }
        }
    }
}

}  // namespace
