// Whole runs in-process: the tool's output equals the host simulator's output on the same
// frames, and failures keep every complete frame before them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/run/filter_run.h"
#include "cli/convert/frame_converter.h"
#include "cli/preview/png_preview.h"
#include "cli/y4m/y4m_reader.h"
#include "editor_reference.h"
#include "stream_builder.h"

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// The status, counts and messages of one run, with every byte the run wrote to its output.
struct CliRun {
    cli::RunResult result;
    std::vector<uint8_t> output;
};

// Runs filter_stream with input served from memory and output caught in memory. A capacity below
// the stream's size makes a write fail once the buffer is full; the full-disk tests use this.
// SIZE_MAX leaves the output unbounded.
CliRun run_cli(const cli::Options &options, const std::vector<uint8_t> &stream,
               size_t capacity = SIZE_MAX) {
    cli::MemoryInput input(stream, 4099);  // odd chunks: the reader must gather frames
    cli::MemoryOutput output(capacity);
    cli::Progress quiet(stderr, false);
    CliRun run;
    run.result = cli::filter_stream(
        options, "in", input, [&](std::string &) -> cli::OutputStream * { return &output; }, quiet);
    run.output = output.bytes();
    return run;
}

// The same frames through the host simulator directly, the whole clip in memory.
Frames reference(const cli::Settings &settings, const std::vector<uint8_t> &stream) {
    return clitest::editor_frames(settings, stream);
}

// The payload size of one frame, without the 6-byte "FRAME\n" marker of YUV4MPEG2. The tests add 6
// for each frame when they cut a stream at a frame boundary.
size_t frame_bytes_of(const std::string &header) { return clitest::format_of(header).frame_bytes(); }

struct SettingsCase {
    const char *name;
    cli::Settings settings;
};

// Each case after the first starts again from default Settings (s = {}), so it differs from the
// defaults only in the fields it names.
std::vector<SettingsCase> settings_cases() {
    std::vector<SettingsCase> cases;
    cases.push_back({"defaults", {}});
    cli::Settings s;
    s.taps = 7, s.motion = 32, s.next_frame = true;
    cases.push_back({"taps7_motion32_next", s});
    s = {};
    s.taps = 15, s.top = 2, s.bottom = 3, s.next_frame = true, s.use_max = true;
    cases.push_back({"taps15_top2_bottom3_next_max", s});
    s = {};
    s.motion = 0;
    cases.push_back({"motion0", s});
    s = {};
    s.show_motion = true, s.simd = false, s.next_frame = true;
    cases.push_back({"show_motion_no_simd_next", s});
    s = {};
    s.threads = 2, s.next_frame = true;
    cases.push_back({"threads2_next", s});
    return cases;
}

TEST(EndToEnd, OutputEqualsTheHostSimulatorsOnTheSameFrames) {
    // Each input header and the header written for it: marked progressive, the other
    // fields unchanged.
    const struct {
        const char *in, *out;
    } headers[] = {
        {"YUV4MPEG2 W48 H20 F25:1 It A1:1 C422 XYSCSS=422",
         "YUV4MPEG2 W48 H20 F25:1 Ip A1:1 C422 XYSCSS=422"},
        {"YUV4MPEG2 W32 H18 Ib C420mpeg2", "YUV4MPEG2 W32 H18 Ip C420mpeg2"},
        {"YUV4MPEG2 W16 H12 C444p16 XCOLORRANGE=FULL", "YUV4MPEG2 W16 H12 C444p16 Ip XCOLORRANGE=FULL"},
        {"YUV4MPEG2 W20 H10 It C420p10", "YUV4MPEG2 W20 H10 Ip C420p10"},
        // An X tag before the I tag: the I tag is replaced where it stands, not added twice.
        {"YUV4MPEG2 W16 H8 XCOLORRANGE=FULL It C420jpeg", "YUV4MPEG2 W16 H8 XCOLORRANGE=FULL Ip C420jpeg"},
    };
    for (const auto &h : headers)
        for (const SettingsCase &c : settings_cases()) {
            const char *header = h.in;
            SCOPED_TRACE(std::string(header) + " / " + c.name);
            // Five frames, so that both the previous and the next neighbour are present for the
            // middle frames.
            std::vector<uint8_t> stream = clitest::make_stream(header, 5, 11);
            cli::Options options;
            options.settings = c.settings;
            options.pixels_per_thread = 1;  // small pictures shared too
            CliRun run = run_cli(options, stream);
            ASSERT_EQ(run.result.status, cli::STATUS_DONE) << run.result.messages.at(0);
            EXPECT_EQ(run.result.frames_written, 5);
            // The header comes back marked progressive, its other fields unchanged.
            std::string head(run.output.begin(),
                             std::find(run.output.begin(), run.output.end(), '\n'));
            EXPECT_EQ(head, h.out);
            Frames expected = reference(c.settings, stream);
            Frames got = clitest::frames_of(run.output, frame_bytes_of(header));
            ASSERT_EQ(got.size(), expected.size());
            for (size_t n = 0; n < got.size(); ++n)
                EXPECT_TRUE(got[n] == expected[n]) << "frame " << n;
            // The filter changed something: this is no copy.
            EXPECT_NE(got, clitest::frames_of(stream, frame_bytes_of(header)));
        }
}

// With an odd width, each row's tail needs care when two threads blend alternate rows.
TEST(EndToEnd, TwoThreadsMatchOneOnOddSizes) {
    // The first stream has an odd width and height with fields and 4:2:0 chroma; the second is a
    // 3×3 picture, the smallest that still has a row tail to share.
    for (const char *header : {"YUV4MPEG2 W33 H17 It C420jpeg", "YUV4MPEG2 W3 H3 C444"}) {
        SCOPED_TRACE(header);
        std::vector<uint8_t> stream = clitest::make_stream(header, 4, 5);
        cli::Options one, two;
        one.settings.threads = 1;
        two.settings.threads = 2;
        // One pixel per thread lets even a 3×3 picture be split between both threads.
        two.pixels_per_thread = 1;
        CliRun a = run_cli(one, stream), b = run_cli(two, stream);
        ASSERT_EQ(b.result.status, cli::STATUS_DONE);
        // Only the two-thread run's status is checked; the one-thread output serves as the
        // reference bytes.
        EXPECT_TRUE(a.output == b.output);
    }
}

// A stream cut inside frame 3: frames 0..2 come out exactly as from a stream that ends
// cleanly after them, with and without the read-ahead neighbour.
TEST(EndToEnd, ATruncatedStreamLosesNoCompleteFrame) {
    const std::string header = "YUV4MPEG2 W24 H16 It C422";
    std::vector<uint8_t> stream = clitest::make_stream(header, 5, 3);
    // head is the header line and its newline. frame is the marker plus the payload: 768 bytes for
    // W24 H16 C422, so 774 in all.
    size_t head = header.size() + 1, frame = 6 + frame_bytes_of(header);
    // Three whole frames, then frame 3's marker and 100 of its 768 payload bytes.
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + (long)(head + 3 * frame + 6 + 100));
    std::vector<uint8_t> clean(stream.begin(), stream.begin() + (long)(head + 3 * frame));
    // With the next-frame setting, frame 2 would read frame 3. The cut stream must still give the
    // same frame 2 as a stream that simply ends after it.
    for (bool next : {false, true}) {
        SCOPED_TRACE(next ? "next frame" : "previous frame only");
        cli::Options options;
        options.settings.next_frame = next;
        CliRun bad = run_cli(options, cut), good = run_cli(options, clean);
        EXPECT_EQ(bad.result.status, cli::STATUS_BAD_INPUT);
        EXPECT_EQ(bad.result.frames_written, 3);
        ASSERT_EQ(bad.result.messages.size(), 1u);
        EXPECT_NE(bad.result.messages[0].find("frame 3 is truncated"), std::string::npos);
        EXPECT_NE(bad.result.messages[0].find("the 3 frames before it were filtered and written"),
                  std::string::npos);
        EXPECT_EQ(good.result.status, cli::STATUS_DONE);
        // The bytes written before the failure equal the whole clean run, header included.
        EXPECT_TRUE(bad.output == good.output);
    }
}

// --frames N filters the first N frames as if the stream ended there.
TEST(EndToEnd, FrameLimitActsAsTheEndOfTheStream) {
    const std::string header = "YUV4MPEG2 W16 H8 It C420jpeg";
    std::vector<uint8_t> stream = clitest::make_stream(header, 6, 8);
    size_t frame = 6 + frame_bytes_of(header);
    // The header and exactly two frames, the same as the limited run's share of the six-frame
    // stream.
    std::vector<uint8_t> first(stream.begin(), stream.begin() + (long)(header.size() + 1 + 2 * frame));
    cli::Options options;
    // With the next-frame setting on, frame 1 of the limited run must not look at frame 2,
    // although frame 2 is there in the stream.
    options.settings.next_frame = true;
    CliRun whole = run_cli(options, first);
    options.frames = 2;
    CliRun limited = run_cli(options, stream);
    EXPECT_EQ(limited.result.status, cli::STATUS_DONE);
    EXPECT_EQ(limited.result.frames_written, 2);
    EXPECT_TRUE(limited.output == whole.output);
}

// W16 H8 C444 gives 384 payload bytes per frame. The capacity holds the header, two frames and
// half of frame 2, so the third write runs out of space partway.
TEST(EndToEnd, AFullDiskStopsWithTheFrameNamed) {
    const std::string header = "YUV4MPEG2 W16 H8 C444";
    std::vector<uint8_t> stream = clitest::make_stream(header, 5, 4);
    size_t frame = 6 + frame_bytes_of(header);
    cli::Options options;
    CliRun run = run_cli(options, stream, header.size() + 1 + 2 * frame + frame / 2);
    EXPECT_EQ(run.result.status, cli::STATUS_OUTPUT);
    EXPECT_EQ(run.result.frames_written, 2);
    ASSERT_EQ(run.result.messages.size(), 1u);
    // Frames are numbered from 0, so the third frame is named as frame 2.
    EXPECT_EQ(run.result.messages[0], "frame 2: cannot write the output: no space left on device");
}

// Counts in messages agree with their number.
TEST(EndToEnd, MessagesCountFramesInTheSingularToo) {
    const std::string header = "YUV4MPEG2 W8 H4 C444";
    // Two frames; dropping the last byte leaves frame 1 truncated, with frame 0 whole before it.
    std::vector<uint8_t> two = clitest::make_stream(header, 2, 6);
    std::vector<uint8_t> cut(two.begin(), two.end() - 1);
    struct Case {
        int frames_before_cut;
        const char *count;
    } cases[] = {{1, " (the 1 frame before it was filtered and written)"},
                 {0, ""}};  // no count of nothing: the output's own line says it
    for (const Case &c : cases) {
        std::vector<uint8_t> stream = cut;
        // For the zero case frame 0 is removed whole, marker and payload, so the truncated frame
        // is the first and nothing comes before it.
        if (c.frames_before_cut == 0)
            stream.erase(stream.begin() + (long)header.size() + 1,
                         stream.begin() + (long)(header.size() + 1 + 6 + frame_bytes_of(header)));
        CliRun run = run_cli(cli::Options(), stream);
        ASSERT_EQ(run.result.messages.size(), 1u);
        const std::string &message = run.result.messages[0];
        // Only the text after " bytes" is compared, so both the singular wording and the absence
        // of any count are checked exactly.
        EXPECT_EQ(message.substr(message.find(" bytes") + 6), c.count) << message;
    }
    cli::Options options;
    options.preview_frame = 1;
    options.preview_file = "/nonexistent/p.png";
    // A stream of one whole frame, so preview frame 1 is past its end and the count reads "1
    // frame", in the singular.
    std::vector<uint8_t> one(two.begin(), two.end() - (long)(6 + frame_bytes_of(header)));
    CliRun run = run_cli(options, one);
    ASSERT_EQ(run.result.messages.size(), 1u);
    EXPECT_NE(run.result.messages[0].find("past the end of the stream (1 frame)"), std::string::npos)
        << run.result.messages[0];
}

// Each test gets a fresh directory from mkdtemp. TearDown removes only p.png and then the
// directory, so rmdir fails if a test left anything else inside.
class Preview : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the Xs in place, so the pattern must be a writable array, not a string
        // literal.
        char pattern[] = "/tmp/vantrel-preview-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::remove((dir_ + "/p.png").c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
};

TEST_F(Preview, WritesBothPicturesSideBySide) {
    std::vector<uint8_t> stream = clitest::make_stream("YUV4MPEG2 W30 H14 It C422", 3, 2);
    cli::Options options;
    options.preview_frame = 1;
    options.preview_file = dir_ + "/p.png";
    CliRun run = run_cli(options, stream);
    ASSERT_EQ(run.result.status, cli::STATUS_DONE);
    std::ifstream in(options.preview_file, std::ios::binary);
    std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(png.size(), 24u);
    // Bytes 1 to 3 of the PNG signature read "PNG".
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // PNG stores its integers big-endian.
    auto be32 = [&](size_t at) {
        return (uint32_t)png[at] << 24 | (uint32_t)png[at + 1] << 16 | (uint32_t)png[at + 2] << 8 |
               png[at + 3];
    };
    // The IHDR width sits at offset 16, after the 8-byte signature and the chunk's length and
    // type. Two 30-pixel pictures side by side give 60.
    EXPECT_EQ(be32(16), 60u);  // IHDR width: input and output
    EXPECT_EQ(be32(20), 14u + cli::label_band_height(30));  // the label band, then the frame
}

// Preview frame 3 of a three-frame stream (frames 0 to 2): the whole output is still written, the
// run then fails, and no preview file is made.
TEST_F(Preview, AFramePastTheEndIsReportedAfterTheOutputIsWritten) {
    std::vector<uint8_t> stream = clitest::make_stream("YUV4MPEG2 W8 H4 C444", 3, 2);
    cli::Options options;
    options.preview_frame = 3;
    options.preview_file = dir_ + "/p.png";
    CliRun run = run_cli(options, stream);
    EXPECT_EQ(run.result.status, cli::STATUS_OUTPUT);
    EXPECT_EQ(run.result.frames_written, 3);
    ASSERT_EQ(run.result.messages.size(), 1u);
    EXPECT_NE(run.result.messages[0].find("frame 3 is past the end of the stream (3 frames)"),
              std::string::npos);
    // access returns non-zero when the file does not exist.
    EXPECT_NE(access(options.preview_file.c_str(), F_OK), 0);
}

// The preview goes into a folder that does not exist. The run reports an output failure, yet all
// three frames are written.
TEST_F(Preview, AnUnwritablePreviewFailsTheRunButKeepsTheOutput) {
    std::vector<uint8_t> stream = clitest::make_stream("YUV4MPEG2 W8 H4 C444", 3, 2);
    cli::Options options;
    options.preview_frame = 0;
    options.preview_file = dir_ + "/no/such/dir/p.png";
    CliRun run = run_cli(options, stream);
    EXPECT_EQ(run.result.status, cli::STATUS_OUTPUT);
    EXPECT_EQ(run.result.frames_written, 3);
    EXPECT_NE(run.result.messages.at(0).find("cannot create the preview"), std::string::npos);
}

// Frame-parallel runs: every thread count gives the bytes of one sequential run. The
// streams are long enough to cross several run borders (runs of 4 frames, 8 with the
// next-frame setting), where a run's first frame must see what it saw sequentially.
struct ThreadCase {
    const char *name;
    cli::Settings settings;
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const ThreadCase &c, std::ostream *os) { *os << c.name; }

class ThreadCounts : public ::testing::TestWithParam<ThreadCase> {};

// No filter process may outlive the run that started it.
void expect_no_children() {
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "a filter process was left behind";
}

// Each header gets 19 frames. One sequential run gives the reference bytes, which 2, 3 and 8
// threads must each reproduce.
TEST_P(ThreadCounts, GiveTheBytesOfOneSequentialRun) {
    for (const char *header : {"YUV4MPEG2 W21 H10 It C420jpeg", "YUV4MPEG2 W12 H6 C444p16"}) {
        SCOPED_TRACE(header);
        std::vector<uint8_t> stream = clitest::make_stream(header, 19, 7);
        cli::Options options;
        options.settings = GetParam().settings;
        // This overrides any thread count in the parameter, so the reference run is always one
        // thread.
        options.settings.threads = 1;
        CliRun one = run_cli(options, stream);
        ASSERT_EQ(one.result.status, cli::STATUS_DONE);
        ASSERT_EQ(one.result.frames_written, 19);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            options.settings.threads = threads;
            options.pixels_per_thread = 1;
            CliRun many = run_cli(options, stream);
            ASSERT_EQ(many.result.status, cli::STATUS_DONE) << many.result.messages.at(0);
            EXPECT_EQ(many.result.frames_written, 19);
            EXPECT_EQ(many.result.threads, threads);
            // More than one band shows that the work really was split, so the equality below is
            // not that of a single-thread run.
            EXPECT_GT(many.result.bands, 1);
            Frames a = clitest::frames_of(one.output, frame_bytes_of(header));
            Frames b = clitest::frames_of(many.output, frame_bytes_of(header));
            ASSERT_EQ(a.size(), b.size());
            for (size_t n = 0; n < a.size(); ++n)
                EXPECT_TRUE(a[n] == b[n]) << "frame " << n;
            // After the frame-by-frame check, which names the failing frame, the whole output is
            // compared, header included.
            EXPECT_TRUE(one.output == many.output);
            expect_no_children();
        }
    }
}

// Builds Settings from the defaults and applies one change. A lambda without captures converts to
// the function pointer that is taken here.
cli::Settings with(void (*change)(cli::Settings &)) {
    cli::Settings s;
    change(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ThreadCounts,
    ::testing::Values(
        ThreadCase{"defaults", {}},
        ThreadCase{"taps5_top1_bottom2", with([](cli::Settings &s) { s.taps = 5, s.top = 1, s.bottom = 2; })},
        ThreadCase{"taps15_motion1", with([](cli::Settings &s) { s.taps = 15, s.motion = 1; })},
        ThreadCase{"motion0", with([](cli::Settings &s) { s.motion = 0; })},
        ThreadCase{"motion256_next", with([](cli::Settings &s) { s.motion = 256, s.next_frame = true; })},
        ThreadCase{"next", with([](cli::Settings &s) { s.next_frame = true; })},
        ThreadCase{"next_max_taps9", with([](cli::Settings &s) { s.next_frame = s.use_max = true, s.taps = 9; })},
        ThreadCase{"show_motion", with([](cli::Settings &s) { s.show_motion = true; })},
        ThreadCase{"no_simd_next_max_show", with([](cli::Settings &s) {
                       s.simd = false, s.next_frame = s.use_max = s.show_motion = true;
                   })}),
    [](const ::testing::TestParamInfo<ThreadCase> &info) { return std::string(info.param.name); });

// A stream cut inside frame 9 (a run's second frame): with any thread count, frames 0..8
// come out exactly as from a stream that ends cleanly after them, and nothing after.
TEST(EndToEnd, ABadFrameUnderThreadsKeepsEveryFrameBeforeIt) {
    // W20 H8 C420 has 240 payload bytes. The cut keeps nine whole frames plus frame 9's marker and
    // 14 of its payload bytes.
    const std::string header = "YUV4MPEG2 W20 H8 It C420";
    std::vector<uint8_t> stream = clitest::make_stream(header, 14, 9);
    size_t head = header.size() + 1, frame = 6 + frame_bytes_of(header);
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + (long)(head + 9 * frame + 20));
    std::vector<uint8_t> clean(stream.begin(), stream.begin() + (long)(head + 9 * frame));
    for (bool next : {false, true})
        for (int threads : {2, 5}) {
            SCOPED_TRACE(std::string(next ? "next frame" : "previous only") + ", threads " +
                         std::to_string(threads));
            cli::Options options;
            options.settings.next_frame = next;
            options.settings.threads = threads;
            options.pixels_per_thread = 1;
            CliRun bad = run_cli(options, cut), good = run_cli(options, clean);
            EXPECT_EQ(bad.result.status, cli::STATUS_BAD_INPUT);
            EXPECT_EQ(bad.result.frames_written, 9);
            ASSERT_EQ(bad.result.messages.size(), 1u);
            EXPECT_NE(bad.result.messages[0].find("frame 9 is truncated"), std::string::npos);
            EXPECT_TRUE(bad.output == good.output);
            expect_no_children();
        }
}

// A full disk under threads stops at once with the frame named, the whole frames before it
// written, and every filter process gone.
TEST(EndToEnd, AFullDiskUnderThreadsStopsEveryProcess) {
    const std::string header = "YUV4MPEG2 W16 H8 C422";
    std::vector<uint8_t> stream = clitest::make_stream(header, 30, 4);
    size_t frame = 6 + frame_bytes_of(header);
    cli::Options options;
    options.settings.threads = 4;
    options.pixels_per_thread = 1;
    // The capacity holds the header, six frames and half of frame 6, so with 30 frames queued
    // across four threads the seventh write is the one that fails.
    CliRun run = run_cli(options, stream, header.size() + 1 + 6 * frame + frame / 2);
    EXPECT_EQ(run.result.status, cli::STATUS_OUTPUT);
    EXPECT_EQ(run.result.frames_written, 6);
    ASSERT_EQ(run.result.messages.size(), 1u);
    EXPECT_EQ(run.result.messages[0], "frame 6: cannot write the output: no space left on device");
    expect_no_children();
}

}  // namespace
