// The advice after a refused stream header: each common mistake is told by its first bytes,
// and a YUV4MPEG2 stream with a bad field gets no advice meant for other formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run/filter_run.h"
#include "cli/y4m/stream_hints.h"

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back((char)v);
    return s;
}

// Two transport stream packets' worth: sync bytes at 0 and 188.
std::string transport_stream() {
    std::string s(200, '\xff');
    s[0] = s[188] = 0x47;
    return s;
}

TEST(StreamHints, EachStartGetsItsAdvice) {
    struct Case {
        const char *name;
        std::string start;
        bool piped;
        const char *expected;  // a piece of the advice, or "" for none
    };
    const Case cases[] = {
        {"matroska", bytes({0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x86, 0x81}), false,
         "this is a Matroska or WebM file, not YUV4MPEG2"},
        {"mp4", bytes({0, 0, 0, 0x20}) + "ftypisom", false, "this is an MP4 or QuickTime file"},
        {"quicktime", bytes({0, 0, 0, 8}) + "wide", true, "this is an MP4 or QuickTime file"},
        {"avi", "RIFF" + bytes({1, 2, 3, 4}) + "AVI LIST", false, "this is an AVI file"},
        {"transport stream", transport_stream(), true, "this is an MPEG transport stream"},
        {"program stream", bytes({0, 0, 1, 0xba, 0x44}), false, "an MPEG program stream"},
        {"raw video", std::string(300, '\x10'), true, "have FFmpeg write the stream with -f yuv4mpegpipe"},
        // A lone "G" is text, not a transport stream.
        {"text starting with G", "GIF89a" + std::string(200, 'x'), false, "-f yuv4mpegpipe"},
        {"empty pipe", "", true, "nothing came through the pipe"},
        {"empty file", "", false, "the program that wrote the file may have refused"},
        {"yuv4mpeg2 with a bad field", "YUV4MPEG2 W0 H10\n", true, ""},
        {"a header that ends in CR LF", "YUV4MPEG2 W8 H8 C420\r\nFRAME\r\n", false,
         "the header line ends in CR LF"},
        {"png", bytes({0x89}) + "PNG\r\n" + bytes({0x1a, '\n', 0, 0, 0, 13}) + "IHDR", false,
         "this is a PNG picture, not YUV4MPEG2"},
        {"gzip", bytes({0x1f, 0x8b, 8, 0}), false, "decompress it first: gzip -dc FILE | vantrel - OUTPUT"},
        {"xz", bytes({0xfd, '7', 'z', 'X', 'Z', 0}), true, "xz -dc FILE"},
        {"zstd", bytes({0x28, 0xb5, 0x2f, 0xfd}), true, "zstd -dc FILE"},
        // PowerShell 5's redirection and pipes re-encode the stream as UTF-16 text.
        {"utf-16 from powershell", bytes({0xff, 0xfe, 'Y', 0, 'U', 0, 'V', 0}), true, "run the command in cmd"},
        {"utf-16 big-endian", bytes({0xfe, 0xff, 0, 'Y', 0, 'U'}), false, "PowerShell re-encodes"},
        {"utf-8 mark", bytes({0xef, 0xbb, 0xbf}) + "YUV4MPEG2 W8 H8", false, "cmd /c"},
    };
    for (const Case &c : cases) {
        const std::string hint = cli::stream_hint(c.start, c.piped);
        if (*c.expected == '\0') {
            EXPECT_EQ(hint, "") << c.name;
            continue;
        }
        EXPECT_NE(hint.find(c.expected), std::string::npos) << c.name << ": " << hint;
        EXPECT_EQ(hint.rfind("hint: ", 0), 0u) << c.name;
        EXPECT_EQ(hint.find('\n'), std::string::npos) << c.name << ": one line";
    }
}

// FFmpeg ends its header with an X tag, which takes a CR in: after a text conversion its
// header still reads, and the CR LF shows in the first frame header.
const char FFMPEG_420[] = "YUV4MPEG2 W720 H480 F30000:1001 Ip A0:0 C420jpeg XYSCSS=420JPEG";
const char FFMPEG_10BIT[] = "YUV4MPEG2 W1920 H1080 F25:1 It A1:1 C420p10 XYSCSS=420P10";

TEST(StreamHints, LineEndsConvertedToCrLf) {
    const std::string data(64, '\x80');
    const std::string ffmpeg = FFMPEG_420, deep = FFMPEG_10BIT;
    const struct {
        const char *name;
        std::string start;
        const char *expected;  // a piece of the advice, or "" for none
    } cases[] = {
        {"ffmpeg 8-bit, converted", ffmpeg + "\r\nFRAME\r\n" + data, "the header line ends in CR LF"},
        {"ffmpeg 10-bit, converted", deep + "\r\nFRAME\r\n" + data, "the header line ends in CR LF"},
        {"ffmpeg header cut at the CR", ffmpeg + "\r\n", "the header line ends in CR LF"},
        {"only the frame header converted", ffmpeg + "\nFRAME\r\n" + data, "the frame header ends in CR LF"},
        {"no X tag, converted", "YUV4MPEG2 W8 H8 C420\r\nFRAME\r\n", "run the command as cmd /c"},
        // Streams whose line ends are sound get no word of CR LF, whatever else is wrong.
        {"ffmpeg, sound line ends", ffmpeg + "\nFRAME\n" + data, ""},
        {"a picture that starts with CR LF", ffmpeg + "\nFRAME\n\r\n" + data, ""},
        {"frame parameters", ffmpeg + "\nFRAME Ip\n" + data, ""},
        {"a CR inside an X tag", "YUV4MPEG2 W0 H8 XA=\rB\nFRAME\n", ""},
        {"a frame header with a CR later", ffmpeg + "\nFRAMES\r\n", ""},
        {"a header without its line end", ffmpeg, ""},
    };
    for (const auto &c : cases) {
        const std::string hint = cli::stream_hint(c.start, true);
        if (*c.expected == '\0')
            EXPECT_EQ(hint, "") << c.name;
        else
            EXPECT_NE(hint.find(c.expected), std::string::npos) << c.name << ": " << hint;
    }
}

// The whole run: a converted FFmpeg stream is refused with the advice, before an output is
// made, however the bytes arrive; sound streams, and one whose frame headers are sound
// whatever its header ends in, are filtered as they were.
TEST(StreamHints, ConvertedFfmpegStreamIsRefusedWithAdvice) {
    const std::string picture(8 * 4 * 3 / 2, '\x80');
    const std::string head = "YUV4MPEG2 W8 H4 F25:1 Ip A0:0 C420jpeg XYSCSS=420JPEG";
    const struct {
        const char *name;
        std::string stream;
        int status;
        const char *hint;  // a piece of the advice, or "" for none
    } cases[] = {
        {"converted", head + "\r\nFRAME\r\n" + picture + "FRAME\r\n" + picture, 1,
         "hint: the header line ends in CR LF"},
        {"frame headers converted", head + "\nFRAME\r\n" + picture, 1,
         "hint: the frame header ends in CR LF"},
        {"sound", head + "\nFRAME\n" + picture + "FRAME\n" + picture, 0, ""},
        {"a CR at the header's end only", head + "\r\nFRAME\n" + picture, 0, ""},
        {"a header alone: no frame to write", head + "\n", 1, ""},
        {"a header and a cut marker", head + "\r\nFRAME", 1, ""},
    };
    for (const auto &c : cases) {
        for (size_t chunk : {size_t(1), size_t(7), SIZE_MAX}) {
            SCOPED_TRACE(std::string(c.name) + ", read " +
                         (chunk == SIZE_MAX ? "whole" : std::to_string(chunk) + " bytes at a time"));
            cli::Options options;
            cli::MemoryInput input(std::vector<uint8_t>(c.stream.begin(), c.stream.end()), chunk);
            cli::MemoryOutput output;
            cli::Progress quiet(stderr, false);
            bool opened = false;
            const cli::RunResult result = cli::filter_stream(
                options, "in", input,
                [&](std::string &) -> cli::OutputStream * {
                    opened = true;
                    return &output;
                },
                quiet);
            EXPECT_EQ(result.status, c.status);
            std::string hints;
            for (const std::string &message : result.messages)
                if (message.rfind("hint: ", 0) == 0)
                    hints += message;
            if (*c.hint == '\0') {
                EXPECT_EQ(hints, "");
                continue;
            }
            EXPECT_NE(hints.find(c.hint), std::string::npos) << hints;
            ASSERT_FALSE(result.messages.empty());
            EXPECT_EQ(result.messages[0], "in: frame 0: no FRAME marker where the frame should start");
            EXPECT_FALSE(opened) << "the output is made only for a stream that reads";
        }
    }
}

TEST(StreamHints, ContainersShowThePipeIntoVantrel) {
    const std::string hint =
        cli::stream_hint(bytes({0x1a, 0x45, 0xdf, 0xa3}), false);
    EXPECT_NE(hint.find("ffmpeg -i FILE -f yuv4mpegpipe -pix_fmt yuv420p - | vantrel - OUTPUT"),
              std::string::npos)
        << hint;
}

TEST(StreamHints, EmptyInputNamesTheFlagsFfmpegNeeds) {
    for (bool piped : {true, false}) {
        const std::string hint = cli::stream_hint("", piped);
        EXPECT_NE(hint.find("-f yuv4mpegpipe"), std::string::npos) << hint;
        EXPECT_NE(hint.find("-strict -1"), std::string::npos) << hint;
    }
}

}  // namespace
