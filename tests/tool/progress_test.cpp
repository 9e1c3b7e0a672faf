// The progress line's total from a file's size, and how the line reads against it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/run/progress.h"

namespace {

TEST(FramesInFile, TotalFromTheSize) {
    // A 4:2:0 8-bit 4x2 picture: 12 bytes, 18 with its "FRAME\n".
    const size_t header = std::string("YUV4MPEG2 W4 H2 C420").size();
    struct Case {
        const char *name;
        long long bytes;
        long long frames;
        bool exact;
    } cases[] = {
        {"no frames", 21, 0, true},
        {"three frames", 21 + 3 * 18, 3, true},
        // Parameters make frames longer: the count is a bound, not a total.
        {"frames with parameters", 21 + 3 * 18 + 8, 3, false},
        {"a frame cut short", 21 + 2 * 18 + 10, 2, false},
        {"shorter than the header", 10, -1, false},
    };
    for (const Case &c : cases) {
        const cli::FileFrames got = cli::frames_in_file(c.bytes, header, 12);
        EXPECT_EQ(got.frames, c.frames) << c.name;
        EXPECT_EQ(got.exact, c.exact) << c.name;
    }
}

// What the progress line draws for `frames` done at `elapsed` seconds (after the drawings
// of `before`), on a terminal `columns` wide.
std::string drawn(long long input_bytes, int frames, double elapsed = 2.0,
                  std::vector<std::pair<int, double>> before = {{1, 1.0}}, int columns = 200) {
    std::FILE *f = std::tmpfile();
    {
        cli::Progress progress(f, true);
        progress.set_columns(columns);
        progress.set_input_bytes(input_bytes);
        progress.set_layout(20, 12);
        for (const auto &earlier : before)
            progress.update_at(earlier.first, earlier.second);
        std::fflush(f);
        std::rewind(f);
        progress.update_at(frames, elapsed);
        progress.finish(frames);
    }
    std::rewind(f);
    char text[256] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    return std::string(text, n);
}

TEST(Progress, CountsTowardsTheFilesTotal) {
    EXPECT_EQ(drawn(21 + 200 * 18, 50).find("\rvantrel: 50 of 200 frames (25%), "), 0u)
        << drawn(21 + 200 * 18, 50);
    EXPECT_NE(drawn(21 + 200 * 18, 50).find(" s left"), std::string::npos);
    EXPECT_EQ(drawn(21 + 200 * 18 + 5, 50).find("\rvantrel: 50 of about 200 frames (25%), "), 0u);
    // A pipe, or a file that grew past its total: the count alone.
    EXPECT_EQ(drawn(-1, 50).find("\rvantrel: 50 frames, "), 0u);
    EXPECT_EQ(drawn(21 + 20 * 18, 50).find("\rvantrel: 50 frames, "), 0u);
}

// The time left comes from the pace since the first drawing, once a second of it is known:
// the start-up's slow first frame does not count as the pace.
TEST(Progress, TheTimeLeftIsThePaceAfterTheStart) {
    const long long file = 21 + 200 * 18;
    // 1 frame in the first 2 s (start-up), then 100 frames a second.
    EXPECT_EQ(drawn(file, 1, 2.0, {}).find(" left"), std::string::npos) << drawn(file, 1, 2.0, {});
    EXPECT_EQ(drawn(file, 51, 2.5, {{1, 2.0}}).find(" left"), std::string::npos);
    const std::string paced = drawn(file, 101, 3.0, {{1, 2.0}});
    EXPECT_NE(paced.find("vantrel: 101 of 200 frames (50%)"), std::string::npos) << paced;
    EXPECT_NE(paced.find(", 1 s left"), std::string::npos) << paced;
}

// On a narrow terminal the line is cut short of the last column, so that it never wraps,
// and the blanking covers exactly what was drawn.
TEST(Progress, ALineNeverWrapsAndIsBlankedWhole) {
    for (int columns : {20, 40, 80}) {
        SCOPED_TRACE(columns);
        const std::string text = drawn(21 + 200 * 18, 150, 3.0, {}, columns);
        // "\r" line "\r" blanks "\r"
        const size_t second = text.find('\r', 1);
        ASSERT_NE(second, std::string::npos) << text;
        const std::string line = text.substr(1, second - 1);
        EXPECT_LE(line.size(), (size_t)columns - 1) << line;
        EXPECT_EQ(line.compare(0, 9, "vantrel: "), 0) << line;
        EXPECT_EQ(text.substr(second), "\r" + std::string(line.size(), ' ') + "\r");
    }
}

}  // namespace
