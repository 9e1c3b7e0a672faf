// Reading YUV4MPEG2: good headers of every kind, a corpus of bad streams, truncation at
// every kind of place, and reads that arrive a few bytes at a time.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "cli/run/filter_run.h"
#include "cli/y4m/y4m_reader.h"
#include "stream_builder.h"

namespace {

using cli::Chroma;
using cli::Y4mReader;

// Copies each char as one byte, so escapes such as "\x80" in test text reach the reader as raw
// bytes.
std::vector<uint8_t> bytes_of(const std::string &text) { return {text.begin(), text.end()}; }

// Each line must parse, and the format fields it yields must match the table. The table shows
// these cases: a missing C field gives 4:2:0 at 8 bits; I?, Im and Ip all count as not interlaced;
// doubled spaces are accepted; width 16384 is accepted; F0:0 and A0:0 are accepted.
TEST(Y4mHeader, GoodHeadersOfEveryKind) {
    // One parse expectation: the header line and the width, height, chroma, bit depth and
    // interlacing it should give.
    struct Case {
        const char *line;
        int w, h;
        Chroma chroma;
        int bits;
        bool interlaced;
    } cases[] = {
        {"YUV4MPEG2 W720 H480 F30000:1001 It A10:11 C420jpeg XYSCSS=420JPEG", 720, 480, Chroma::C420, 8, true},
        {"YUV4MPEG2 W1 H1 C420mpeg2", 1, 1, Chroma::C420, 8, false},
        {"YUV4MPEG2 W7 H3 Ib C420paldv", 7, 3, Chroma::C420, 8, true},
        {"YUV4MPEG2 W8 H8", 8, 8, Chroma::C420, 8, false},  // C420jpeg when absent
        {"YUV4MPEG2 W8 H8 C422 Ip", 8, 8, Chroma::C422, 8, false},
        {"YUV4MPEG2 W8 H8 C444 Im", 8, 8, Chroma::C444, 8, false},
        {"YUV4MPEG2 W8 H8 I? C420p10", 8, 8, Chroma::C420, 10, false},
        {"YUV4MPEG2 W8 H8 C422p12 XCOLORRANGE=LIMITED", 8, 8, Chroma::C422, 12, false},
        {"YUV4MPEG2 W8 H8 It C444p16", 8, 8, Chroma::C444, 16, true},
        {"YUV4MPEG2 W8 H8 C420p9", 8, 8, Chroma::C420, 9, false},
        {"YUV4MPEG2  W16384  H4096 F0:0 A0:0 C444p14", 16384, 4096, Chroma::C444, 14, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        cli::StreamHeader header;
        std::string error;
        // ASSERT rather than EXPECT, so a refused line ends this case before its fields are
        // compared with a header that was never filled.
        ASSERT_TRUE(cli::parse_stream_header(c.line, header, error)) << error;
        EXPECT_EQ(header.format.width, c.w);
        EXPECT_EQ(header.format.height, c.h);
        EXPECT_EQ(header.format.chroma, c.chroma);
        EXPECT_EQ(header.format.bits, c.bits);
        EXPECT_EQ(header.format.interlaced, c.interlaced);
        EXPECT_EQ(header.line, c.line);  // written back unchanged
    }
}

// The expressions show that chroma planes of odd sizes round up. For W7 H5 C420 the luma is 35
// bytes and each chroma plane is 4 by 3, giving 35 + 24 = 59. For C422 the chroma planes are 4 by
// 5, giving 35 + 40 = 75. For C444p10 there are three full planes of 2-byte samples, giving 2 * 3
// * 35 = 210.
TEST(Y4mHeader, FrameSizes) {
    EXPECT_EQ(clitest::format_of("YUV4MPEG2 W7 H5 C420").frame_bytes(), 7u * 5 + 2 * 4 * 3);
    EXPECT_EQ(clitest::format_of("YUV4MPEG2 W7 H5 C422").frame_bytes(), 7u * 5 + 2 * 4 * 5);
    EXPECT_EQ(clitest::format_of("YUV4MPEG2 W7 H5 C444p10").frame_bytes(), 2u * 3 * 7 * 5);
}

// Each file of the corpus, its expected message, and how many frames come out before it.
struct BadStream {
    // message is a piece that must appear in the first message. frames_written is the count of
    // frames the run must write before it stops.
    const char *file, *message;
    int frames_written;
};

// Entries whose message starts with "frame " are faults found after a good header. The corpus test
// uses that prefix to decide whether the output must have been opened, so a new entry's message
// must keep that convention.
const BadStream BAD_STREAMS[] = {
    {"wrong_magic.y4m", "not a YUV4MPEG2 stream", 0},
    {"not_y4m.y4m", "not a YUV4MPEG2 stream", 0},
    {"magic_glued.y4m", "not a YUV4MPEG2 stream", 0},
    {"empty.y4m", "the input is empty", 0},
    {"header_without_newline.y4m", "ends inside the stream header", 0},
    {"zero_width.y4m", "the width is zero", 0},
    {"zero_height.y4m", "the height is zero", 0},
    {"absurd_width_digits.y4m", "malformed width", 0},
    {"negative_width.y4m", "malformed width", 0},
    {"width_too_large.y4m", "width 16385 is larger than 16384", 0},
    {"too_many_pixels.y4m", "has more than 67108864 pixels", 0},
    {"missing_height.y4m", "no height", 0},
    {"missing_width.y4m", "no width", 0},
    {"mono.y4m", "monochrome video (Cmono) is not supported", 0},
    {"mono16.y4m", "monochrome video (Cmono16) is not supported", 0},
    {"c411.y4m", "unsupported colour space C411", 0},
    {"alpha.y4m", "unsupported colour space C444alpha", 0},
    {"depth_17.y4m", "unsupported colour space C420p17", 0},
    {"depth_8_spelled.y4m", "unsupported colour space C420p8", 0},
    {"bad_interlace.y4m", "malformed interlacing", 0},
    {"bad_rate.y4m", "malformed frame rate", 0},
    {"huge_rate.y4m", "malformed frame rate", 0},
    {"bad_pixel_ratio.y4m", "malformed aspect", 0},
    {"unknown_field.y4m", "unknown header field \"Q7\"", 0},
    {"truncated_frame.y4m", "frame 0 is truncated: the stream ends after 3 of its 24 bytes", 0},
    {"bad_frame_marker.y4m", "frame 0: no FRAME marker", 0},
    {"truncated_frame_header.y4m", "frame 1: the stream ends inside the frame header", 1},
    {"truncated_second_frame.y4m", "frame 1 is truncated", 1},
    {"frame_too_long.y4m", "frame 1: no FRAME marker", 1},
    {"duplicate_width.y4m", "the header gives the width (W) twice (\"W16\")", 0},
    {"rate_zero_denominator.y4m", "malformed frame rate (F) \"F25:0\": the denominator is zero", 0},
    {"pixel_ratio_zero_denominator.y4m", "malformed aspect (A) \"A1:0\": the denominator is zero", 0},
    {"binary_field.y4m", "unknown header field \"\\x01\\x1b[2J\\xff\"", 0},
    {"missing_marker.y4m", "frame 0: no FRAME marker where the frame should start", 0},
    {"two_line_breaks_at_end.y4m", "frame 1: no FRAME marker", 1},
};

// Reads the file as binary. A file that cannot be opened gives no bytes.
std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// opened records whether the run asked for its output, which the tests use to check that a bad
// header creates nothing.
struct RunOutcome {
    cli::RunResult result;
    bool opened = false;
    std::vector<uint8_t> output;
};

// chunk is handed to MemoryInput as the read size, as in the other tests here. SIZE_MAX serves the
// stream whole.
RunOutcome run_on(const std::vector<uint8_t> &stream, size_t chunk = SIZE_MAX) {
    cli::Options options;
    cli::MemoryInput input(stream, chunk);
    cli::MemoryOutput output;
    cli::Progress quiet(stderr, false);
    RunOutcome outcome;
    // The output callback only flags that it was called and hands back the in-memory output, so
    // nothing reaches the file system.
    outcome.result = cli::filter_stream(options, "in", input,
                                        [&](std::string &) -> cli::OutputStream * {
                                            outcome.opened = true;
                                            return &output;
                                        },
                                        quiet);
    outcome.output = output.bytes();
    return outcome;
}

TEST(BadStreams, EveryFileOfTheCorpusIsRefusedClearly) {
    std::set<std::string> listed;
    for (const BadStream &bad : BAD_STREAMS) {
        SCOPED_TRACE(bad.file);
        listed.insert(bad.file);
        // The file name is joined to the corpus directory, so every table entry must name a file
        // that exists there; otherwise it reads as empty input and fails on its message.
        std::vector<uint8_t> stream = read_file(std::string(VANTREL_CLI_CORPUS) + "/" + bad.file);
        RunOutcome run = run_on(stream);
        EXPECT_EQ(run.result.status, cli::STATUS_BAD_INPUT);
        // The error, and at most one line of advice after it.
        ASSERT_GE(run.result.messages.size(), 1u);
        ASSERT_LE(run.result.messages.size(), 2u);
        // Any second message must be advice, marked by the "hint: " prefix.
        if (run.result.messages.size() == 2) {
            EXPECT_EQ(run.result.messages[1].rfind("hint: ", 0), 0u) << run.result.messages[1];
        }
        const std::string &message = run.result.messages[0];
        EXPECT_EQ(message.rfind("in: ", 0), 0u) << message;  // names the input
        EXPECT_NE(message.find(bad.message), std::string::npos) << message;
        EXPECT_EQ(run.result.frames_written, bad.frames_written);
        // A bad stream header leaves the output alone: it is not even created.
        bool header_fault = std::string(bad.message).rfind("frame ", 0) != 0;
        // Frame faults need the output opened and header faults need it left unmade. For example,
        // truncated_frame.y4m is a frame fault, so it expects opened to be true even though it
        // writes 0 frames.
        EXPECT_EQ(run.opened, !header_fault);
    }
    // Every file of the corpus is in the table above.
    DIR *dir = opendir(VANTREL_CLI_CORPUS);
    ASSERT_NE(dir, nullptr);
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            // A file added to the corpus without a table entry fails here, so the table and the
            // directory stay in step.
            EXPECT_TRUE(listed.count(name)) << name << " is in the corpus but not tested";
        }
    }
    closedir(dir);
}

// The first stream has a header of about 200000 bytes with no line end, well past the 65536-byte
// limit the message names. The second gives a valid header and then a FRAME line of 100000 bytes
// with no line end.
TEST(BadStreams, HeaderLinesAreBounded) {
    // A stream with no newline at all must not be read to its end into memory.
    std::string endless = "YUV4MPEG2 W8 H8 X" + std::string(200000, 'a');
    RunOutcome run = run_on(bytes_of(endless));
    EXPECT_EQ(run.result.status, cli::STATUS_BAD_INPUT);
    EXPECT_NE(run.result.messages.at(0).find("stream header is longer than 65536 bytes"), std::string::npos);

    // W2 H2 C444 makes the header valid, so the limit hit is the frame header's, and the message
    // names frame 0.
    std::string frame_header = "YUV4MPEG2 W2 H2 C444\nFRAME X" + std::string(100000, 'b');
    run = run_on(bytes_of(frame_header));
    EXPECT_NE(run.result.messages.at(0).find("frame 0: the frame header is longer"), std::string::npos);
}

// A stream cut at every byte: whole frames before the cut come out, and the message
// names the frame that the cut falls into.
TEST(BadStreams, TruncationAtEveryByte) {
    // For W3 H2 C420paldv the luma is 6 bytes and each chroma plane is 2 by 1, giving 10 bytes of
    // samples. Adding the 6-byte "FRAME\n" marker gives 16 stream bytes per frame. header_bytes
    // counts the header's newline.
    const std::string header = "YUV4MPEG2 W3 H2 It C420paldv";
    std::vector<uint8_t> stream = clitest::make_stream(header, 3, 7);
    const size_t header_bytes = header.size() + 1, frame_bytes = 6 + 10;
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::vector<uint8_t> part(stream.begin(), stream.begin() + (long)cut);
        cli::MemoryInput input(part);
        Y4mReader r(input);
        // A cut anywhere in the header line, including just before its newline, refuses the
        // header.
        if (cut < header_bytes) {
            EXPECT_FALSE(r.read_header());
            continue;
        }
        ASSERT_TRUE(r.read_header()) << r.error();
        cli::RawFrame frame;
        int frames = 0;
        Y4mReader::Result result;
        while ((result = r.read_frame(frame)) == Y4mReader::FRAME)
            ++frames;
        // For example, cut = header_bytes + 20 gives whole = 1 with 4 bytes left over, which is an
        // error naming frame 1. A cut at header_bytes + 32 gives 2 frames and a clean END.
        size_t whole = (cut - header_bytes) / frame_bytes;
        EXPECT_EQ(frames, (int)whole);
        bool clean = (cut - header_bytes) % frame_bytes == 0;
        EXPECT_EQ(result, clean ? Y4mReader::END : Y4mReader::ERROR);
        if (!clean) {
            EXPECT_EQ(r.error().rfind("frame " + std::to_string(whole), 0), 0u) << r.error();
        }
    }
}

// Chunks of 1, 3 and 7 split the markers, the parameters and the samples across reads. The frame's
// parameters come back as the raw text after "FRAME", leading space included, and "Ixyz" is not
// checked by the reader.
TEST(Y4mReader, ShortReadsAndFrameParameters) {
    std::string text = "YUV4MPEG2 W2 H1 C444 XCOLORRANGE=LIMITED\nFRAME Ixyz XA=1\n" +
                       std::string(6, 'a') + "FRAME\n" + std::string(6, 'b');
    for (size_t chunk : {size_t(1), size_t(3), size_t(7), SIZE_MAX}) {
        SCOPED_TRACE(chunk);
        cli::MemoryInput input(bytes_of(text), chunk);
        Y4mReader reader(input);
        ASSERT_TRUE(reader.read_header()) << reader.error();
        EXPECT_EQ(reader.header().line, "YUV4MPEG2 W2 H1 C444 XCOLORRANGE=LIMITED");
        cli::RawFrame frame;
        ASSERT_EQ(reader.read_frame(frame), Y4mReader::FRAME) << reader.error();
        EXPECT_EQ(frame.parameters, " Ixyz XA=1");
        EXPECT_EQ(std::vector<uint8_t>(frame.data.begin(), frame.data.end()), std::vector<uint8_t>(6, 'a'));
        ASSERT_EQ(reader.read_frame(frame), Y4mReader::FRAME) << reader.error();
        EXPECT_EQ(frame.parameters, "");
        EXPECT_EQ(std::vector<uint8_t>(frame.data.begin(), frame.data.end()), std::vector<uint8_t>(6, 'b'));
        EXPECT_EQ(reader.read_frame(frame), Y4mReader::END);
        EXPECT_EQ(reader.frames_read(), 2);
    }
}

// A failing read (an unreadable file) is an error naming the frame, not an end.
TEST(Y4mReader, ReadErrorsAreNotTakenForTheEnd) {
    // Serves head and then fails with -1 and an error text instead of returning 0, so the reader
    // has to tell a failed read from the end.
    struct FailingInput : cli::InputStream {
        std::vector<uint8_t> head;
        size_t pos = 0;
        long read_some(void *data, size_t bytes) override {
            if (pos == head.size()) {
                error_ = "Input/output error";
                return -1;
            }
            size_t n = std::min(bytes, head.size() - pos);
            std::memcpy(data, head.data() + pos, n);
            pos += n;
            return (long)n;
        }
    } input;
    // Holds one whole 6-byte frame, then a second marker and only 2 of that frame's samples. The
    // read that fails falls in frame 1.
    input.head = bytes_of("YUV4MPEG2 W2 H1 C444\nFRAME\nabcdefFRAME\nab");
    Y4mReader reader(input);
    ASSERT_TRUE(reader.read_header());
    cli::RawFrame frame;
    EXPECT_EQ(reader.read_frame(frame), Y4mReader::FRAME);
    EXPECT_EQ(reader.read_frame(frame), Y4mReader::ERROR);
    EXPECT_EQ(reader.error(), "frame 1: cannot read the input: Input/output error");
}

// A stream of many tiny frames runs through; nothing grows per frame.
TEST(Y4mReader, ManyFrames) {
    // W2 H2 C420 makes 4 luma bytes and 1 byte per chroma plane, 6 in all. (char)i wraps, so the
    // sample values cycle through every byte.
    std::string text = "YUV4MPEG2 W2 H2 C420\n";
    for (int i = 0; i < 100000; ++i)
        text += "FRAME\n" + std::string(6, (char)i);
    cli::MemoryInput input(bytes_of(text));
    Y4mReader reader(input);
    ASSERT_TRUE(reader.read_header());
    cli::RawFrame frame;
    while (reader.read_frame(frame) == Y4mReader::FRAME) {
    }
    EXPECT_EQ(reader.frames_read(), 100000);
    // A clean end leaves no error text.
    EXPECT_TRUE(reader.error().empty());
}

// Each field may be given once; ratios other than 0:0 need a denominator; bytes that are
// not text are shown escaped.
TEST(Y4mHeader, StrictFieldsAndEscapedMessages) {
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"YUV4MPEG2 W8 H8 H8", "the header gives the height (H) twice (\"H8\")"},
        {"YUV4MPEG2 W8 H8 It Ip", "the header gives the interlacing (I) twice (\"Ip\")"},
        {"YUV4MPEG2 W8 H8 C420 C444", "the header gives the colour space (C) twice (\"C444\")"},
        {"YUV4MPEG2 W8 H8 F25:1 F30:1", "the header gives the frame rate (F) twice"},
        {"YUV4MPEG2 W8 H8 A1:1 A0:0", "the header gives the aspect (A) twice"},
        {"YUV4MPEG2 W8 H8 F25:0", "malformed frame rate (F) \"F25:0\": the denominator is zero"},
        {"YUV4MPEG2 W8 H8 A1:0", "malformed aspect (A) \"A1:0\": the denominator is zero"},
        {"YUV4MPEG2 W8 H8 \x7f\\", "unknown header field \"\\x7f\\\\\""},
        {"YUV4\x80MPEG2 W8", "not a YUV4MPEG2 stream (it starts with \"YUV4\\x80MPEG2 W8\")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        cli::StreamHeader header;
        std::string error;
        EXPECT_FALSE(cli::parse_stream_header(c.line, header, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Extensions may repeat; 0:0 says "unknown".
    cli::StreamHeader header;
    std::string error;
    // X extensions may repeat, and 0:0 ratios are accepted for both F and A.
    EXPECT_TRUE(cli::parse_stream_header("YUV4MPEG2 W8 H8 F0:0 A0:0 XA=1 XA=2", header, error)) << error;
}

// Whatever the picture data where a frame should start, the missing marker is what the
// message names; a single line break after the last frame is a clean end.
TEST(Y4mReader, MissingMarkersAndTheLastLineBreak) {
    // W2 H2 C444 makes 12 sample bytes per frame, so frame is one whole frame with its marker.
    const std::string head = "YUV4MPEG2 W2 H2 C444\n", frame = "FRAME\n" + std::string(12, 'a');
    struct Case {
        const char *name;
        std::string stream;
        int frames;
        const char *error;  // "" for a clean end
    } cases[] = {
        {"data without a line break", head + frame + std::string(12, 'b'), 1, "frame 1: no FRAME marker"},
        {"long data without a line break", head + std::string(100000, 'c'), 0,
         "frame 0: no FRAME marker"},
        {"data with a line break", head + "abc\n" + frame, 0, "frame 0: no FRAME marker"},
        {"FRAMES", head + "FRAMES\n" + frame, 0, "frame 0: no FRAME marker"},
        {"a marker cut short", head + frame + "FRA", 1, "frame 1: the stream ends inside the frame header"},
        {"one line break at the end", head + frame + frame + "\n", 2, ""},
        {"a line break and more", head + frame + "\nFRAME\n", 1, "frame 1: no FRAME marker"},
        {"a line break only after the header", head + "\n", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each stream is read both one byte at a time and whole. This makes sure the choice
        // between a clean end and a missing marker, such as a trailing '\n' arriving alone, does
        // not depend on where reads split.
        for (size_t chunk : {size_t(1), SIZE_MAX}) {
            cli::MemoryInput input(bytes_of(c.stream), chunk);
            Y4mReader reader(input);
            ASSERT_TRUE(reader.read_header());
            cli::RawFrame frame_read;
            Y4mReader::Result result;
            while ((result = reader.read_frame(frame_read)) == Y4mReader::FRAME) {
            }
            EXPECT_EQ(reader.frames_read(), c.frames);
            EXPECT_EQ(result, *c.error ? Y4mReader::ERROR : Y4mReader::END);
            EXPECT_EQ(reader.error().rfind(c.error, 0), 0u) << reader.error();
        }
    }
}

}  // namespace

namespace {

// What each frame is: the header's I field, or in an Im stream the frame's own I parameter
// (Ip/It/Ib, or the three-letter form whose middle letter tells the sampling).
TEST(FrameKind, FromTheHeaderOrTheFrame) {
    using cli::FrameKind;
    struct Case {
        char header;
        const char *parameters;
        FrameKind kind;
    } cases[] = {
        {'p', " It", FrameKind::PROGRESSIVE},  // a frame's I counts only after Im
        {'t', "", FrameKind::INTERLACED},
        {'b', " Ip", FrameKind::INTERLACED},
        {'?', "", FrameKind::UNKNOWN},
        {0, " Ip", FrameKind::UNKNOWN},
        {'m', " Ip", FrameKind::PROGRESSIVE},
        {'m', " XA=1 It", FrameKind::INTERLACED},
        {'m', " Ib", FrameKind::INTERLACED},
        {'m', " Itpp", FrameKind::PROGRESSIVE},  // top field first, progressive sampling
        {'m', " Itip", FrameKind::INTERLACED},
        {'m', " I1pp", FrameKind::PROGRESSIVE},
        {'m', " I?", FrameKind::UNKNOWN},
        {'m', " Ix", FrameKind::UNKNOWN},
        {'m', "", FrameKind::UNKNOWN},
    };
    // A header of 0 prints as "I-" in the failure message, so the case can still be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(cli::frame_kind(c.header, c.parameters), c.kind)
            << "header I" << (c.header ? c.header : '-') << ", frame \"" << c.parameters << "\"";
}

}  // namespace
