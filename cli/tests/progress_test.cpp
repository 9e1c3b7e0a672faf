// The progress line's total from a file's size, and how the line reads against it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

std::string drawn(long long input_bytes, int frames) {
    std::FILE *f = std::tmpfile();
    {
        cli::Progress progress(f, true);
        progress.set_input_bytes(input_bytes);
        progress.set_layout(20, 12);
        progress.update(frames);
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

}  // namespace
