// The before/after picture's labels and the run's progress and summary lines.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <set>
#include <string>

#include "cli/preview/bitmap_font.h"
#include "cli/preview/png_preview.h"
#include "cli/run/progress.h"

namespace {

cli::YcPicture flat(int w, int h, int16_t y) {
    cli::YcPicture image(w, h, w + 3);
    for (PIXEL_YC &p : image.pixels)
        p = {y, 0, 0};
    return image;
}

const uint8_t *pixel(const cli::RgbPicture &p, int x, int y) {
    return p.rgb.data() + ((size_t)y * p.width + x) * 3;
}

// Lit (white) pixels of the band in columns [x0, x1).
int lit(const cli::RgbPicture &p, int x0, int x1) {
    int count = 0;
    for (int y = 0; y < cli::label_band_height(p.width / 2); ++y)
        for (int x = x0; x < x1; ++x)
            count += pixel(p, x, y)[0] == 255;
    return count;
}

TEST(PreviewLabels, TheBandLabelsEachHalfAndLeavesThePicturesWhole) {
    for (int w : {30, 721, 1920}) {
        SCOPED_TRACE("width " + std::to_string(w));
        const int h = 9, band = cli::label_band_height(w);
        cli::YcPicture white = flat(w, h, 4096), black = flat(w, h, 0);
        cli::RgbPicture plain = cli::render_before_after(white, black, {});
        cli::RgbPicture labelled =
            cli::render_before_after(white, black, cli::preview_labels(123, cli::Settings{}));
        ASSERT_EQ(labelled.width, 2 * w);
        ASSERT_EQ(labelled.height, band + h);
        EXPECT_GE(band, cli::GLYPH_HEIGHT + 2);
        // Below the band: the input on the left, the output on the right, unchanged by labels.
        EXPECT_TRUE(std::equal(plain.rgb.begin() + (size_t)band * 6 * w, plain.rgb.end(),
                               labelled.rgb.begin() + (size_t)band * 6 * w));
        EXPECT_EQ(pixel(labelled, 0, band)[1], 255);
        EXPECT_EQ(pixel(labelled, w - 1, band + h - 1)[1], 255);
        EXPECT_EQ(pixel(labelled, w, band)[1], 0);
        EXPECT_EQ(pixel(labelled, 2 * w - 1, band + h - 1)[1], 0);
        // The band: blank without labels, text over both halves with them.
        EXPECT_EQ(lit(plain, 0, 2 * w), 0);
        EXPECT_GT(lit(labelled, 0, w), 0);
        EXPECT_GT(lit(labelled, w, 2 * w), 0);
    }
}

TEST(PreviewLabels, TheFrameNumberIsDrawnAndALongLabelStaysInItsHalf) {
    cli::YcPicture a = flat(720, 4, 2000);
    cli::PreviewLabels frame_7 = cli::preview_labels(7, cli::Settings{});
    cli::PreviewLabels frame_8 = cli::preview_labels(8, cli::Settings{});
    EXPECT_TRUE(cli::render_before_after(a, a, frame_7).rgb !=
                cli::render_before_after(a, a, frame_8).rgb);

    // Every setting named: the label is drawn smaller rather than cut off at the edge, so the
    // margin at the right of the picture stays clear.
    cli::Settings all;
    all.taps = 15, all.top = 64, all.bottom = 64, all.motion = 256, all.next_frame = true;
    all.use_max = true, all.show_motion = true, all.simd = false;
    for (int w : {720, 1920}) {
        SCOPED_TRACE(w);
        cli::YcPicture picture = flat(w, 4, 2000);
        cli::RgbPicture labelled = cli::render_before_after(picture, picture, cli::preview_labels(7, all));
        const int margin = 2 * std::min(4, std::max(1, w / 240));
        EXPECT_GT(lit(labelled, w, 2 * w - margin), 0);
        EXPECT_EQ(lit(labelled, 2 * w - margin, 2 * w), 0);
    }

    cli::YcPicture narrow = flat(20, 4, 2000);
    cli::RgbPicture p = cli::render_before_after(narrow, narrow, {"INPUT  FRAME 123456", ""});
    EXPECT_GT(lit(p, 0, 20), 0);
    EXPECT_EQ(lit(p, 20, 40), 0);
}

// Each character of the labels has a glyph of its own: a lit cell, and no two alike.
TEST(PreviewLabels, EveryLetterAndDigitHasItsOwnGlyph) {
    const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ:-.=/";
    std::set<std::vector<uint8_t>> seen;
    const uint8_t white[3] = {255, 255, 255};
    for (char c : chars) {
        std::vector<uint8_t> cell(cli::GLYPH_WIDTH * cli::GLYPH_HEIGHT * 3, 0);
        cli::draw_text(cell.data(), cli::GLYPH_WIDTH * 3, 0, 0, 1, cli::GLYPH_WIDTH,
                       cli::GLYPH_HEIGHT, std::string(1, c), white);
        EXPECT_NE(std::count(cell.begin(), cell.end(), 255), 0) << c;
        EXPECT_TRUE(seen.insert(cell).second) << c << " looks like another character";
        std::vector<uint8_t> lower(cell.size(), 0);
        cli::draw_text(lower.data(), cli::GLYPH_WIDTH * 3, 0, 0, 1, cli::GLYPH_WIDTH,
                       cli::GLYPH_HEIGHT, std::string(1, (char)std::tolower(c)), white);
        EXPECT_TRUE(lower == cell) << c;
    }
}

std::string captured(const std::function<void(std::FILE *)> &write) {
    std::FILE *file = std::tmpfile();
    write(file);
    std::string text(std::ftell(file), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(&text[0], 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

TEST(RunReport, ProgressIsRateLimitedAndClearedAtTheEnd) {
    std::string text = captured([](std::FILE *f) {
        cli::Progress progress(f, true);
        for (int n = 1; n <= 1000; ++n)
            progress.update(n);
        progress.finish(1000);
    });
    // A thousand quick frames draw the line once; the end blanks it without a line feed.
    EXPECT_EQ(text.find("\rvantrel: 1 frame, "), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const size_t blank = text.rfind('\r', text.size() - 2);
    EXPECT_EQ(text.size() - blank, text.find('\r', 1) + 1);  // as wide as the line it blanks
    EXPECT_EQ(text.find_first_not_of(' ', blank + 1), text.size() - 1);

    EXPECT_EQ(captured([](std::FILE *f) {
                  cli::Progress progress(f, false);
                  progress.update(1);
                  progress.finish(1);
              }),
              "");
}

TEST(RunReport, TheSummaryCountsFramesAndSpeed) {
    struct Case {
        long long frames;
        double seconds;
        const char *line;
    } cases[] = {
        {250, 2.0, "vantrel: 250 frames in 2.00 s (125.0 fps)\n"},
        {1, 0.5, "vantrel: 1 frame in 0.50 s (2.0 fps)\n"},
        {0, 0.25, "vantrel: 0 frames in 0.25 s (0.0 fps)\n"},
        {3, 0.0, "vantrel: 3 frames in 0.00 s\n"},  // too quick to give a speed
    };
    for (const Case &c : cases)
        EXPECT_EQ(captured([&](std::FILE *f) { cli::print_summary(f, c.frames, c.seconds); }),
                  c.line);
}

}  // namespace

namespace {

// A grey picture whose output differs from its input only in a 20 x 10 block at (70, 40).
TEST(PreviewInset, EnlargesWhereTheOutputChanged) {
    const int w = 120, h = 60;
    cli::YcPicture before = flat(w, h, 2048), after = flat(w, h, 2048);
    for (int y = 40; y < 50; ++y)
        for (int x = 70; x < 90; ++x)
            after.at(x, y).y = 4096;
    const cli::Region r = cli::most_changed_region(before, after, w / 3, h / 3);
    EXPECT_EQ(r.w, 40);
    EXPECT_EQ(r.h, 20);
    // The whole block lies inside the window.
    EXPECT_LE(r.x, 70);
    EXPECT_GE(r.x + r.w, 90);
    EXPECT_LE(r.y, 40);
    EXPECT_GE(r.y + r.h, 50);

    const cli::RgbPicture p = cli::render_with_inset(before, after, {"IN", "OUT"});
    const int band = cli::label_band_height(w);
    ASSERT_EQ(p.width, 2 * w);
    ASSERT_EQ(p.height, band + h + band + 3 * r.h);
    // The output's enlarged part shows the white block 3 x 3 per pixel; the input's does not.
    const int top = band + h + band, left = (w - 3 * r.w) / 2;
    const int bx = left + 3 * (75 - r.x), by = top + 3 * (45 - r.y);
    EXPECT_EQ(pixel(p, w + bx, by)[0], 255);
    EXPECT_EQ(pixel(p, w + bx + 2, by + 2)[0], 255);
    EXPECT_EQ(pixel(p, bx, by)[0], pixel(p, 0, band)[0]);
    // The halves above are outlined around the part enlarged.
    EXPECT_EQ(pixel(p, r.x - 1, band + r.y)[2], 0);  // yellow: no blue
    EXPECT_EQ(pixel(p, w + r.x - 1, band + r.y)[2], 0);
}

TEST(PreviewInset, SmallPicturesAndStillFramesStayPlain) {
    cli::YcPicture small = flat(60, 40, 1000);
    EXPECT_TRUE(cli::render_with_inset(small, small, {}).rgb ==
                cli::render_before_after(small, small, {}).rgb);
    cli::YcPicture still = flat(120, 60, 1000);
    const cli::Region r = cli::most_changed_region(still, still, 40, 20);
    EXPECT_EQ(r.x, 40);  // nothing changed: the centre
    EXPECT_EQ(r.y, 20);
}

}  // namespace
