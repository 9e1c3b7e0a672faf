// The stream <-> YC48 conversion: the editor's formulas, chroma resampling and round trips.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/convert/chroma_rows.h"
#include "cli/convert/frame_converter.h"
#include "cli/convert/sample_formulas.h"
#include "stream_builder.h"

namespace {

using cli::Chroma;
using cli::FrameConverter;
using cli::PictureFormat;

TEST(SampleFormulas, EightBitAnchorPoints) {
    const int luma[][2] = {{0, -299}, {16, 0}, {235, 4096}, {255, 4470}};
    const int chroma[][2] = {{0, -2340}, {16, -2048}, {128, 0}, {240, 2048}, {255, 2322}};
    for (const auto &c : luma)
        EXPECT_EQ(cli::luma8_to_yc(c[0]), c[1]) << "Y " << c[0];
    for (const auto &c : chroma)
        EXPECT_EQ(cli::chroma8_to_yc(c[0]), c[1]) << "C " << c[0];
    // Out of range YC48 saturates to the 8-bit codes.
    EXPECT_EQ(cli::yc_to_luma8(-5000), 0);
    EXPECT_EQ(cli::yc_to_luma8(30000), 255);
    EXPECT_EQ(cli::yc_to_chroma8(-5000), 0);
    EXPECT_EQ(cli::yc_to_chroma8(5000), 255);
}

TEST(SampleFormulas, SixteenBitNominalEnds) {
    EXPECT_EQ(cli::yc_to_luma16(0), 4096);
    EXPECT_EQ(cli::yc_to_luma16(4096), 60160);
    EXPECT_EQ(cli::yc_to_chroma16(-2048), 4096);
    EXPECT_EQ(cli::yc_to_chroma16(2048), 61440);
    EXPECT_EQ(cli::luma16_to_yc(16 << 8), 0);
    EXPECT_EQ(cli::luma16_to_yc(235 << 8), 4096);
    EXPECT_EQ(cli::chroma16_to_yc(128 << 8), 0);
    EXPECT_EQ(cli::yc_to_luma16(-30000), 0);
    EXPECT_EQ(cli::yc_to_chroma16(30000), 65535);
}

// Every code of every depth through YC48 and back. YC48 has 4096 steps over the nominal
// range, so depths above 10 bits cannot survive exactly; the bounds are those the
// editor's formulas achieve.
TEST(SampleFormulas, RoundTripOfEveryCode) {
    struct Case {
        int bits, max_error;
    } cases[] = {{8, 0}, {9, 0}, {10, 0}, {12, 1}, {14, 3}, {16, 12}};
    for (const Case &c : cases) {
        int worst_luma = 0, worst_chroma = 0;
        for (int v = 0; v < (1 << c.bits); ++v) {
            int luma, chroma;
            if (c.bits == 8) {
                luma = cli::yc_to_luma8(cli::luma8_to_yc(v));
                chroma = cli::yc_to_chroma8(cli::chroma8_to_yc(v));
            } else {
                luma = cli::depth_from_16(cli::yc_to_luma16(cli::luma16_to_yc(cli::depth_to_16(v, c.bits))), c.bits);
                chroma = cli::depth_from_16(cli::yc_to_chroma16(cli::chroma16_to_yc(cli::depth_to_16(v, c.bits))), c.bits);
            }
            worst_luma = std::max(worst_luma, std::abs(luma - v));
            worst_chroma = std::max(worst_chroma, std::abs(chroma - v));
        }
        EXPECT_LE(worst_luma, c.max_error) << c.bits << " bits";
        EXPECT_LE(worst_chroma, c.max_error) << c.bits << " bits";
        if (c.max_error > 0) {  // the bound is tight: a looser rounding would pass unnoticed
            EXPECT_EQ(std::max(worst_luma, worst_chroma), c.max_error) << c.bits << " bits";
        }
    }
}

TEST(ChromaRows, ServingRowsPerHeight) {
    struct Case {
        const char *header;
        std::vector<int> rows;
    } cases[] = {
        {"YUV4MPEG2 W4 H5 Ip C420jpeg", {0, 0, 1, 1, 2}},
        {"YUV4MPEG2 W4 H8 It C420jpeg", {0, 1, 0, 1, 2, 3, 2, 3}},
        {"YUV4MPEG2 W4 H8 Ib C420mpeg2", {0, 1, 0, 1, 2, 3, 2, 3}},
        {"YUV4MPEG2 W4 H6 It C420", {0, 1, 0, 1, 2, 1}},
        {"YUV4MPEG2 W4 H7 It C420", {0, 1, 0, 1, 2, 3, 2}},
        {"YUV4MPEG2 W4 H2 It C420", {0, 0}},
        {"YUV4MPEG2 W4 H1 It C420", {0}},
        {"YUV4MPEG2 W4 H3 Im C420", {0, 0, 1}},  // only It and Ib are taken as fields
        {"YUV4MPEG2 W4 H3 It C422", {0, 1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(cli::chroma_row_of_luma_row(clitest::format_of(c.header)), c.rows);
    }
}

TEST(ChromaRows, InterlacedRowsStayInTheirFieldAndServeAll) {
    for (int h = 1; h <= 40; ++h) {
        SCOPED_TRACE(h);
        PictureFormat f = clitest::format_of("YUV4MPEG2 W2 H" + std::to_string(h) + " It C420");
        std::vector<int> rows = cli::chroma_row_of_luma_row(f);
        std::vector<int> served((size_t)f.chroma_height(), 0);
        for (int y = 0; y < h; ++y) {
            ASSERT_GE(rows[y], 0);
            ASSERT_LT(rows[y], f.chroma_height());
            ++served[(size_t)rows[y]];
            if (f.chroma_height() >= 2) {
                EXPECT_EQ(rows[y] % 2, y % 2) << "luma row " << y;
            }
        }
        for (int r = 0; r < f.chroma_height(); ++r)
            EXPECT_GE(served[(size_t)r], 1) << "chroma row " << r;
    }
}

// 4:2:2 chroma in: the even pixel takes the sample, an odd pixel the mean of its even
// neighbours, the last odd pixel its left neighbour; out: the even pixel's value.
TEST(FrameConversion, HorizontalChromaResampling) {
    for (int w : {5, 6}) {
        SCOPED_TRACE(w);
        PictureFormat f = clitest::format_of("YUV4MPEG2 W" + std::to_string(w) + " H1 C422");
        std::vector<uint8_t> raw(f.frame_bytes(), 16);
        uint8_t *cb = raw.data() + f.luma_bytes();
        cb[0] = 16, cb[1] = 240, cb[2] = 129;
        cli::YcPicture image;
        FrameConverter converter(f);
        converter.to_yc48(raw.data(), image);
        int c0 = cli::chroma8_to_yc(16), c1 = cli::chroma8_to_yc(240), c2 = cli::chroma8_to_yc(129);
        std::vector<int> expected = {c0, (c0 + c1) >> 1, c1, (c1 + c2) >> 1, c2, c2};
        expected.resize((size_t)w);
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(image.at(x, 0).cb, expected[(size_t)x]) << "x " << x;

        // Odd pixels do not feed the way out.
        for (int x = 1; x < w; x += 2)
            image.at(x, 0).cb = 2000;
        std::vector<uint8_t> back(f.frame_bytes());
        converter.from_yc48(image, back.data());
        EXPECT_EQ(back, raw);
    }
}

// Progressive 4:2:0: each chroma row is repeated on its two luma rows and comes back as
// their mean.
TEST(FrameConversion, ProgressiveChromaRowsArePairs) {
    PictureFormat f = clitest::format_of("YUV4MPEG2 W2 H8 Ip C420jpeg");
    std::vector<uint8_t> raw(f.frame_bytes(), 100);
    uint8_t *cb = raw.data() + f.luma_bytes();
    const uint8_t chroma_rows[4] = {40, 200, 60, 220};
    for (int r = 0; r < 4; ++r)
        cb[r] = chroma_rows[r];
    cli::YcPicture image;
    FrameConverter converter(f);
    converter.to_yc48(raw.data(), image);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(image.at(0, y).cb, cli::chroma8_to_yc(chroma_rows[y / 2])) << "row " << y;

    for (int y = 0; y < 8; ++y)
        image.at(0, y).cb = (int16_t)(y * 100 - 300);
    std::vector<uint8_t> back(f.frame_bytes());
    converter.from_yc48(image, back.data());
    const uint8_t *out = back.data() + f.luma_bytes();
    for (int r = 0; r < 4; ++r) {
        int mean = (2 * r * 100 - 300 + (2 * r + 1) * 100 - 300 + 1) >> 1;
        EXPECT_EQ(out[r], cli::yc_to_chroma8(mean)) << "chroma row " << r;
    }
}

// Interlaced 4:2:0 in: a luma row takes colour only from its own field's chroma rows, and at
// its own height. Colour that is a straight ramp down the picture, sampled where each field
// sites it (row 2r + 1/2), lands on every luma row at that row's value of the ramp; a top
// field of one colour and a bottom field of another stay apart row by row.
TEST(FrameConversion, InterlacedChromaComesFromItsFieldAtItsHeight) {
    for (const char *order : {"It", "Ib"}) {
        SCOPED_TRACE(order);
        PictureFormat f =
            clitest::format_of(std::string("YUV4MPEG2 W2 H16 ") + order + " C420jpeg");
        FrameConverter converter(f);
        cli::YcPicture image;
        std::vector<uint8_t> raw(f.frame_bytes(), 100);
        uint8_t *cb = raw.data() + f.luma_bytes();
        // 8-bit codes 8 apart per chroma row: 4 per luma row, 2 at the half.
        for (int r = 0; r < 8; ++r)
            cb[r] = (uint8_t)(60 + 8 * r);
        converter.to_yc48(raw.data(), image);
        // Rows away from the picture's edges, where a field has samples on both sides.
        for (int y = 2; y < 14; ++y) {
            const double first = cli::chroma8_to_yc(60), last = cli::chroma8_to_yc(60 + 8 * 7);
            const double ramp = first + (last - first) * (y - 0.5) / 14.0;
            EXPECT_NEAR(image.at(0, y).cb, ramp, 1.0) << "row " << y;
        }

        for (int r = 0; r < 8; ++r)
            cb[r] = r % 2 ? 200 : 40;
        converter.to_yc48(raw.data(), image);
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(image.at(0, y).cb, cli::chroma8_to_yc(y % 2 ? 200 : 40)) << "row " << y;
    }
}

// Interlaced 4:2:0 out: the output is progressive, so chroma rows are the means of
// neighbouring rows; where the picture's colour is as it came in, the samples as read go back.
TEST(FrameConversion, InterlacedChromaGoesBackInPairsOrAsRead) {
    PictureFormat f = clitest::format_of("YUV4MPEG2 W4 H8 It C420jpeg");
    FrameConverter converter(f);
    testsupport::Rng rng(testsupport::test_seed());
    std::vector<uint8_t> raw = clitest::random_frame(f, rng, 0, 255);
    cli::YcPicture source, image;
    converter.to_yc48(raw.data(), source);
    image = source;
    // Chroma row 1 (luma rows 2 and 3) changes at pixel 0 only; everything else is as read.
    image.at(0, 2).cb = 1000;
    image.at(0, 3).cb = -400;
    std::vector<uint8_t> back(f.frame_bytes());
    converter.from_yc48(image, back.data(), source, raw.data());
    const size_t cw = (size_t)f.chroma_width();
    for (size_t i = 0; i < f.frame_bytes(); ++i) {
        const bool changed = i == f.luma_bytes() + cw;  // Cb row 1, sample 0
        if (changed)
            EXPECT_EQ(back[i], cli::yc_to_chroma8((1000 - 400 + 1) >> 1));
        else
            EXPECT_EQ(back[i], raw[i]) << "byte " << i;
    }
    // Without the frame as read, every row pair is averaged.
    converter.from_yc48(source, back.data());
    const uint8_t *out = back.data() + f.luma_bytes();
    for (int r = 0; r < 4; ++r) {
        const int a = source.at(0, 2 * r).cb, b = source.at(0, 2 * r + 1).cb;
        EXPECT_EQ(out[(size_t)r * cw], cli::yc_to_chroma8((a + b + 1) >> 1)) << "chroma row " << r;
    }
}

struct RoundTripCase {
    const char *colour;
    int max_error;
};

class FrameRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Random frames of every format, odd and even sizes, fields and frames: 8 to 10 bits come
// back bit-exact, deeper video within the bound of its sample formulas.
TEST_P(FrameRoundTrip, EverySample) {
    const RoundTripCase &c = GetParam();
    uint64_t seed = testsupport::test_seed();
    testsupport::Rng rng(seed);
    for (const char *interlace : {"Ip", "It", "Ib"})
        for (auto size : {std::pair<int, int>{1, 1}, {2, 2}, {7, 5}, {33, 10}, {64, 37}}) {
            std::string header = "YUV4MPEG2 W" + std::to_string(size.first) + " H" +
                                 std::to_string(size.second) + " " + interlace + " C" + c.colour;
            SCOPED_TRACE(header + " seed " + std::to_string(seed));
            PictureFormat f = clitest::format_of(header);
            std::vector<uint8_t> raw = clitest::random_frame(f, rng, 0, (1 << f.bits) - 1);
            FrameConverter converter(f);
            cli::YcPicture image;
            converter.to_yc48(raw.data(), image);
            std::vector<uint8_t> back(raw.size());
            // Interlaced 4:2:0 colour is interpolated on the way in; a picture the filter
            // left alone gives back its samples as read.
            const bool fields = f.interlaced && f.chroma == cli::Chroma::C420;
            if (fields)
                converter.from_yc48(image, back.data(), image, raw.data());
            else
                converter.from_yc48(image, back.data());
            int bps = f.bytes_per_sample();
            for (size_t i = 0; i < raw.size(); i += (size_t)bps) {
                int a = raw[i] | (bps == 2 ? raw[i + 1] << 8 : 0);
                int b = back[i] | (bps == 2 ? back[i + 1] << 8 : 0);
                ASSERT_LE(std::abs(a - b), c.max_error)
                    << "sample " << i / (size_t)bps << " expected " << a << " got " << b;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FrameRoundTrip,
    ::testing::Values(RoundTripCase{"420jpeg", 0}, RoundTripCase{"420mpeg2", 0},
                      RoundTripCase{"420paldv", 0}, RoundTripCase{"420", 0}, RoundTripCase{"422", 0},
                      RoundTripCase{"444", 0}, RoundTripCase{"420p10", 0}, RoundTripCase{"422p10", 0},
                      RoundTripCase{"444p10", 0}, RoundTripCase{"420p12", 1}, RoundTripCase{"422p12", 1},
                      RoundTripCase{"444p12", 1}, RoundTripCase{"422p16", 12}, RoundTripCase{"444p16", 12},
                      RoundTripCase{"420p16", 12}),
    [](const ::testing::TestParamInfo<RoundTripCase> &info) {
        return std::string("C") + info.param.colour;
    });

}  // namespace
