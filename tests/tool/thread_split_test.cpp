// Runs that really share their frames out, in-process: each picture cut into bands on eight
// threads, frames read and written on threads of their own, and the bytes still those of a
// one-thread run. The pictures are small, so each run lowers the pixels a thread needs, and
// every threaded run checks that it split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/io/interrupt.h"
#include "cli/run/filter_run.h"
#include "stream_builder.h"

namespace {

struct ToolRun {
    cli::RunResult result;
    std::vector<uint8_t> output;
};

ToolRun run(const cli::Options &options, const std::vector<uint8_t> &stream) {
    cli::MemoryInput input(stream, 4099);
    cli::MemoryOutput output;
    cli::Progress quiet(stderr, false);
    ToolRun r;
    r.result = cli::filter_stream(
        options, "in", input, [&](std::string &) -> cli::OutputStream * { return &output; }, quiet);
    r.output = output.bytes();
    return r;
}

// An Im stream whose frames say what they are in their own I parameter, in runs of one to
// three frames, so that a frame given a neighbour's parameter is filtered the wrong way.
std::vector<uint8_t> mixed_kinds(const std::string &header, int count, uint64_t seed,
                                 std::vector<std::string> &kinds) {
    const size_t frame_bytes = clitest::format_of(header).frame_bytes();
    const auto planes = clitest::frames_of(clitest::make_stream(header, count, seed), frame_bytes);
    const char *const pattern[] = {" It", " Ip", " Ip", " Ib", " It", " It", " Ip", " Ib", " Ib"};
    std::vector<uint8_t> out(header.begin(), header.end());
    out.push_back('\n');
    kinds.clear();
    for (int n = 0; n < count; ++n) {
        kinds.push_back(pattern[n % 9]);
        const std::string marker = "FRAME" + kinds.back() + "\n";
        out.insert(out.end(), marker.begin(), marker.end());
        out.insert(out.end(), planes[(size_t)n].begin(), planes[(size_t)n].end());
    }
    return out;
}

// The frames of a stream whose FRAME lines may carry parameters: each frame's line (after
// "FRAME") and samples.
struct Frames {
    std::vector<std::string> parameters;
    std::vector<std::vector<uint8_t>> samples;
};

Frames frames_of(const std::vector<uint8_t> &stream, size_t frame_bytes) {
    Frames frames;
    auto line_end = [&](size_t at) {
        while (at < stream.size() && stream[at] != '\n')
            ++at;
        return at;
    };
    size_t at = line_end(0) + 1;
    while (at < stream.size()) {
        const size_t end = line_end(at);
        if (end + 1 + frame_bytes > stream.size())
            break;
        frames.parameters.emplace_back(stream.begin() + (long)at + 5, stream.begin() + (long)end);
        frames.samples.emplace_back(stream.begin() + (long)end + 1,
                                    stream.begin() + (long)(end + 1 + frame_bytes));
        at = end + 1 + frame_bytes;
    }
    return frames;
}

cli::Options threaded(cli::Options options, int threads) {
    options.settings.threads = threads;
    options.pixels_per_thread = 1;
    return options;
}

// Compares frame by frame, so that a failure names the first frames that differ.
void expect_same_frames(const ToolRun &one, const ToolRun &many, size_t frame_bytes) {
    const Frames a = frames_of(one.output, frame_bytes), b = frames_of(many.output, frame_bytes);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    int shown = 0;
    for (size_t n = 0; n < a.samples.size() && shown < 5; ++n)
        if (!(a.samples[n] == b.samples[n]) || a.parameters[n] != b.parameters[n]) {
            ADD_FAILURE() << "frame " << n << " differs from the one-thread run's";
            ++shown;
        }
    EXPECT_TRUE(one.output == many.output) << "frame headers differ";
}

// Runs as the tool makes them: its reader and writer threads start only where a signal can
// wake their waits, so the signals are caught as the tool catches them (in this test's own
// process: ctest runs each test alone).
class ThreadSplit : public ::testing::Test {
  protected:
    void SetUp() override {
        cli::catch_interrupts();
        ASSERT_TRUE(cli::waits_can_be_woken());
    }
};

// The reader hands each frame to the filter with its own FRAME parameters, and the writer
// writes them with it: --only-interlaced passes the Ip frames through and filters the It and
// Ib ones by their field order, the same at eight threads as at one.
TEST_F(ThreadSplit, ReaderAndWriterThreadsKeepEachFramesOwnKind) {
    const std::string header = "YUV4MPEG2 W64 H48 Im C420jpeg";
    const size_t frame_bytes = clitest::format_of(header).frame_bytes();
    std::vector<std::string> kinds;
    const std::vector<uint8_t> stream = mixed_kinds(header, 27, 33, kinds);
    const Frames input = frames_of(stream, frame_bytes);
    for (bool next : {false, true}) {
        SCOPED_TRACE(next ? "--next-frame" : "previous frame only");
        cli::Options options;
        options.only_interlaced = true;
        options.settings.next_frame = next;
        options.settings.threads = 1;
        const ToolRun one = run(options, stream);
        ASSERT_EQ(one.result.status, cli::STATUS_DONE);
        // The stream itself tells the kinds apart: Ip frames come out as they went in, the
        // others do not.
        const Frames out = frames_of(one.output, frame_bytes);
        ASSERT_EQ(out.samples.size(), input.samples.size());
        for (size_t n = 0; n < out.samples.size(); ++n)
            EXPECT_EQ(out.samples[n] == input.samples[n], kinds[n] == " Ip") << "frame " << n << kinds[n];

        const ToolRun many = run(threaded(options, 8), stream);
        ASSERT_EQ(many.result.status, cli::STATUS_DONE);
        EXPECT_EQ(many.result.threads, 8);
        EXPECT_GT(many.result.bands, 8);
        expect_same_frames(one, many, frame_bytes);
    }
}

// Band b of frame n starts only once band b of frame n - 1 is done: both use the same rows of
// the motion maps. Many bands, many frames and eight threads give the bands of the next frame
// every chance to run ahead; the frames must be the one-thread run's. A band that runs ahead
// shows with --next-frame; the settings without it must agree too.
TEST_F(ThreadSplit, EachBandWaitsForTheSameBandOfTheFrameBefore) {
    const std::string header = "YUV4MPEG2 W40 H320 It C420jpeg";
    const size_t frame_bytes = clitest::format_of(header).frame_bytes();
    const std::vector<uint8_t> stream = clitest::make_stream(header, 40, 21);
    struct Case {
        const char *name;
        void (*set)(cli::Settings &);
    };
    const Case cases[] = {
        {"next", [](cli::Settings &s) { s.next_frame = true; }},
        {"next_max_motion4", [](cli::Settings &s) { s.next_frame = s.use_max = true, s.motion = 4; }},
        {"previous_show_motion", [](cli::Settings &s) { s.show_motion = true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cli::Options options;
        c.set(options.settings);
        options.settings.threads = 1;
        const ToolRun one = run(options, stream);
        ASSERT_EQ(one.result.status, cli::STATUS_DONE);
        ASSERT_EQ(one.result.threads, 1);
        // A race shows in some runs only: a few runs of each.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const ToolRun many = run(threaded(options, 8), stream);
            ASSERT_EQ(many.result.status, cli::STATUS_DONE);
            EXPECT_EQ(many.result.threads, 8);
            EXPECT_GE(many.result.bands, 32);
            expect_same_frames(one, many, frame_bytes);
        }
    }
}

}  // namespace
