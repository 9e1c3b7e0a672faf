// Each SIMD low-pass slot against the scalar slot of the same length and against the
// saturating group rule: nominal pictures must give the scalar image bit for bit; full-range,
// extreme-only and flat extreme pictures must give exactly what the saturation rule says.
// Buffers sit against guard pages, outputs are fenced by canaries, inputs are hashed.
#include <gtest/gtest.h>

#include <vector>

#include "tests/lowpass_test_support.h"

namespace {

using namespace lowpass_testing;

struct Layout {
    GuardAt src_at, dst_at;
    const char *name;
};
// Each side of each buffer touches a guard once; spare canary rows lie on the other side.
const Layout LAYOUTS[] = {{GuardAt::END, GuardAt::START, "src@end dst@start"},
                          {GuardAt::START, GuardAt::END, "src@start dst@end"}};

class LowpassSimd : public testing::TestWithParam<int> {
  protected:
    int scalar_slot() const { return GetParam(); }
    int simd_slot() const { return GetParam() + SLOTS_PER_HALF; }

    // One call of the SIMD slot, checked against the scalar slot (nominal) or the
    // saturating reference (other ranges). Margins are drawn at random.
    void check(int width, int stride, int rows, Range range, const Layout &layout, Rng &rng) {
        int top = rng.range(-2, 4), bottom = rng.range(-2, 4);
        if (rng.next() % 8 == 0)
            top = rng.range(rows, rows + 70);
        if (rng.next() % 8 == 0)
            bottom = rng.range(rows / 2, rows + 70);
        SCOPED_TRACE(testing::Message() << slot_name(simd_slot()) << " w=" << width << " stride=" << stride
                                        << " rows=" << rows << " top=" << top << " bottom=" << bottom
                                        << " range=" << range_name(range) << " " << layout.name);
        GuardedImage src(rows, stride, layout.src_at), dst(rows, stride, layout.dst_at, 2);
        std::unique_ptr<GuardedImage> expected = dst.blank_like();
        fill_random(src, range, rng);
        const uint64_t src_hash = src.hash();
        if (range == Range::NOMINAL)
            lowpass_kernels[scalar_slot()](expected->pixels, src.pixels, rows, top, bottom, stride, width);
        else
            reference_lowpass(*expected, src, rows, top, bottom, width, taps_of_slot(scalar_slot()), true);
        ASSERT_EQ(lowpass_kernels[simd_slot()](dst.pixels, src.pixels, rows, top, bottom, stride, width), 0);
        ASSERT_EQ(testsupport::x87_tag_word(), 0xFFFFu) << "MMX state left in use";
        ASSERT_EQ(src.hash(), src_hash) << "source written";
        ASSERT_TRUE(same_image(*expected, dst));
    }
};

TEST_P(LowpassSimd, MatchesScalarAndSaturationRule) {
    const uint64_t seed = testsupport::test_seed();
    SCOPED_TRACE("seed=" + std::to_string(seed) + " (set VANTREL_TEST_SEED to repeat)");
    Rng rng(seed * 8 + (uint64_t)GetParam());
    std::vector<int> narrow;
    for (int w = 1; w <= 17; ++w)
        narrow.push_back(w);
    narrow.insert(narrow.end(), {31, 32, 33});
    const int narrow_heights[] = {1, 2, 3, 4, 5, 6, 19, 40};
    const int wide[] = {719, 720, 721, 1919, 1920, 1921};
    const int wide_heights[] = {1, 4, 9};
    // Nominal and full range every time; extreme-only and flat take turns, and so do the two
    // layouts (three calls per stride, so each pairing meets both layouts over the heights).
    int turn = 0;
    auto sweep = [&](int width, int rows) {
        const int odd_padding = 2 * rng.range(0, 2) + 1;
        for (int stride : {width, width + odd_padding}) {
            const Range ranges[] = {Range::NOMINAL, Range::FULL, turn % 2 ? Range::FLAT : Range::EXTREME};
            for (Range range : ranges) {
                check(width, stride, rows, range, LAYOUTS[turn++ % 2], rng);
                if (HasFatalFailure())
                    return;
            }
        }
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

INSTANTIATE_TEST_SUITE_P(AllLengths, LowpassSimd, testing::Range(0, SLOTS_PER_HALF),
                         [](const testing::TestParamInfo<int> &info) {
                             return slot_name(info.param + SLOTS_PER_HALF);
                         });

// Known outputs where groups saturate and the tail wraps, width 2: one group (values 0..3)
// and a tail of two values that follow the scalar rule.
TEST(LowpassSimdWorked, GroupsSaturateAndTailsWrap) {
    const struct {
        int slot, rows;
        std::vector<int16_t> row_values;
        int centre;
        int16_t group, tail;
    } cases[] = {
        // 5 taps: both pair sums saturate in the group, giving 32393; the tail wraps to -22345.
        {8, 5, {-32768, 32767, 32767, 32767, -32768}, 2, 32393, -22345},
        // 3 taps: 2*20000 wraps to -25536 in the group, R = -25534, giving -6384; tail 10000.
        {7, 3, {0, 20000, 0}, 1, -6384, 10000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(slot_name(c.slot) + " w=2 stride=2");
        GuardedImage src(c.rows, 2, GuardAt::END), dst(c.rows, 2, GuardAt::START);
        for (int i = 0; i < c.rows; ++i)
            std::fill(src.values(i), src.values(i) + 6, c.row_values[i]);
        ASSERT_EQ(lowpass_kernels[c.slot](dst.pixels, src.pixels, c.rows, 0, 0, 2, 2), 0);
        EXPECT_EQ(testsupport::x87_tag_word(), 0xFFFFu);
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(dst.values(c.centre)[p], p < 4 ? c.group : c.tail) << "value " << p;
        // The test's own rule must say the same.
        GuardedImage expected(c.rows, 2, GuardAt::START);
        reference_lowpass(expected, src, c.rows, 0, 0, 2, taps_of_slot(c.slot), true);
        EXPECT_TRUE(same_image(expected, dst));
    }
}

}  // namespace
