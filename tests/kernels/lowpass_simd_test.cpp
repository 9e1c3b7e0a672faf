// Each SIMD low-pass kernel, on every register width the processor offers, against the scalar
// kernel of the same length and against the saturating group rule: nominal pictures must give
// the scalar image bit for bit; full-range, extreme-only and flat extreme pictures must give
// exactly what the saturation rule says. The wider variants must moreover give the MMX
// variant's buffer for every input. Buffers sit against guard pages, outputs are fenced by
// canaries, inputs are hashed.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "tests/kernels/lowpass_test_support.h"

namespace {

using namespace lowpass_testing;

struct Layout {
    GuardAt src_at, dst_at;
    const char *name;
};
// Each side of each buffer touches a guard once; spare canary rows lie on the other side.
const Layout LAYOUTS[] = {{GuardAt::END, GuardAt::START, "src@end dst@start"},
                          {GuardAt::START, GuardAt::END, "src@start dst@end"}};

// (taps, register width)
class LowpassSimd : public testing::TestWithParam<std::tuple<int, int>> {
  protected:
    LowpassSimd() : kernels_(level()), mmx_(SIMD_LEVEL_MMX) {}
    void SetUp() override {
        if (!level_available(level()))
            GTEST_SKIP() << "this processor lacks " << level_name(level());
    }

    int taps() const { return std::get<0>(GetParam()); }
    LowpassVariant scalar() const { return {taps(), false}; }
    LowpassVariant simd() const { return {taps(), true}; }
    int level() const { return std::get<1>(GetParam()); }

    // The buffers of one shape and placement, used again for every range; `narrow` takes
    // the MMX variant's output when a wider variant is under test.
    struct Images {
        GuardedImage src, dst, expected;
        std::unique_ptr<GuardedImage> narrow;
        Images(int rows, int stride, const Layout &layout, bool wide)
            : src(rows, stride, layout.src_at), dst(rows, stride, layout.dst_at, 2),
              expected(rows, stride, layout.dst_at, 2) {
            if (wide)
                narrow = dst.blank_like();
        }
    };

    // One call of the SIMD kernel, checked against the scalar kernel (nominal) or the
    // saturating reference (other ranges), and on the wider registers against the MMX
    // variant. Margins are drawn at random.
    void check(Images &images, int width, int stride, int rows, Range range, const Layout &layout, Rng &rng) {
        int top = rng.range(-2, 4), bottom = rng.range(-2, 4);
        if (rng.next() % 8 == 0)
            top = rng.range(rows, rows + 70);
        if (rng.next() % 8 == 0)
            bottom = rng.range(rows / 2, rows + 70);
        SCOPED_TRACE(testing::Message() << simd().name() << "/" << level_name(level()) << " w=" << width
                                        << " stride=" << stride << " rows=" << rows << " top=" << top
                                        << " bottom=" << bottom << " range=" << range_name(range) << " "
                                        << layout.name);
        GuardedImage &src = images.src, &dst = images.dst, &expected = images.expected;
        dst.clear();
        expected.clear();
        fill_random(src, range, rng);
        const uint64_t src_hash = src.hash();
        if (range == Range::NOMINAL)
            scalar().in(kernels_)(expected.pixels, src.pixels, rows, top, bottom, stride, width);
        else
            reference_lowpass(expected, src, rows, top, bottom, width, taps(), true);
        testsupport::checked_call(simd().name(), [&] {
            EXPECT_EQ(simd().in(kernels_)(dst.pixels, src.pixels, rows, top, bottom, stride, width), 0);
        });
        if (HasFailure())
            return;
        ASSERT_EQ(src.hash(), src_hash) << "source written";
        ASSERT_TRUE(same_image(expected, dst));
        if (level() != SIMD_LEVEL_MMX) {
            // The same call on 64-bit registers: the whole buffer, canaries included, must match.
            GuardedImage &narrow = *images.narrow;
            narrow.clear();
            simd().in(mmx_)(narrow.pixels, src.pixels, rows, top, bottom, stride, width);
            ASSERT_TRUE(same_image(narrow, dst)) << "differs from the MMX variant";
        }
    }

  private:
    LevelKernels kernels_, mmx_;
};

std::string simd_name(int taps) { return LowpassVariant{taps, true}.name(); }

TEST_P(LowpassSimd, MatchesScalarAndSaturationRule) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed=" + std::to_string(seed) + " (set VANTREL_TEST_SEED to repeat)");
    Rng rng(seed * 8 + (uint64_t)(taps() - 3) / 2);  // the same pictures on every width
    std::vector<int> narrow;
    for (int w = 1; w <= 17; ++w)
        narrow.push_back(w);
    narrow.insert(narrow.end(), {31, 32, 33});
    const int narrow_heights[] = {1, 2, 3, 4, 5, 6, 19, 40};
    const int wide[] = {719, 720, 721, 1919, 1920, 1921};
    const int wide_heights[] = {1, 4, 9};
    // Nominal and full range every time; extreme-only and flat take turns, and so do the two
    // layouts (from one shape to the next, so that each stride meets both over the heights).
    int shape = 0;
    auto sweep = [&](int width, int rows) {
        const int odd_padding = 2 * rng.range(0, 2) + 1;
        const int strides[] = {width, width + odd_padding};
        for (int kind = 0; kind < 2; ++kind) {
            const Layout &layout = LAYOUTS[(shape + kind) % 2];
            Images images(rows, strides[kind], layout, level() != SIMD_LEVEL_MMX);
            const Range ranges[] = {Range::NOMINAL, Range::FULL, shape % 2 ? Range::FLAT : Range::EXTREME};
            for (Range range : ranges) {
                check(images, width, strides[kind], rows, range, layout, rng);
                if (HasFatalFailure())
                    return;
            }
        }
        ++shape;
    };
    for (int width : narrow)
        for (int rows : narrow_heights) {
            sweep(width, rows);
            if (HasFatalFailure())
                return;
        }
    for (int width : wide)
        for (int rows : wide_heights) {
            sweep(width, rows);
            if (HasFatalFailure())
                return;
        }
}

INSTANTIATE_TEST_SUITE_P(AllLengths, LowpassSimd,
                         testing::Combine(testing::Values(3, 5, 7, 9, 11, 13, 15), testing::ValuesIn(LEVELS)),
                         [](const testing::TestParamInfo<std::tuple<int, int>> &info) {
                             return simd_name(std::get<0>(info.param)) + "_" +
                                    level_name(std::get<1>(info.param));
                         });

// Known outputs where groups saturate and the tail wraps, on every register width. Width 2
// holds one group (values 0..3) and a tail of two values that follow the scalar rule; width 6
// holds four groups, a whole 256-bit register, and the same tail.
TEST(LowpassSimdWorked, GroupsSaturateAndTailsWrap) {
    const struct {
        LowpassVariant kernel;
        int rows;
        std::vector<int16_t> row_values;
        int centre;
        int16_t group, tail;
    } cases[] = {
        // 5 taps: both pair sums saturate in the group, giving 32393; the tail wraps to -22345.
        {{5, true}, 5, {-32768, 32767, 32767, 32767, -32768}, 2, 32393, -22345},
        // 3 taps: 2*20000 wraps to -25536 in the group, R = -25534, giving -6384; tail 10000.
        {{3, true}, 3, {0, 20000, 0}, 1, -6384, 10000},
    };
    for (int level : testsupport::available_levels()) {
        const LevelKernels kernels(level);
        for (const auto &c : cases) {
            for (int width : {2, 6}) {
                SCOPED_TRACE(c.kernel.name() + "/" + level_name(level) + " w=" + std::to_string(width) +
                             " stride=" + std::to_string(width));
                GuardedImage src(c.rows, width, GuardAt::END), dst(c.rows, width, GuardAt::START);
                for (int i = 0; i < c.rows; ++i)
                    std::fill(src.values(i), src.values(i) + 3 * width, c.row_values[i]);
                ASSERT_EQ(c.kernel.in(kernels)(dst.pixels, src.pixels, c.rows, 0, 0, width, width), 0);
                EXPECT_EQ(testsupport::x87_tag_word(), 0xFFFFu);
                const int grouped = 3 * width / 4 * 4;
                for (int p = 0; p < 3 * width; ++p)
                    EXPECT_EQ(dst.values(c.centre)[p], p < grouped ? c.group : c.tail) << "value " << p;
                // The test's own rule must say the same.
                GuardedImage expected(c.rows, width, GuardAt::START);
                reference_lowpass(expected, src, c.rows, 0, 0, width, c.kernel.taps, true);
                EXPECT_TRUE(same_image(expected, dst));
            }
        }
    }
}

}  // namespace
