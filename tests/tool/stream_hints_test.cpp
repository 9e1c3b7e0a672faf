// The advice after a refused stream header: each common mistake is told by its first bytes,
// and a YUV4MPEG2 stream with a bad field gets no advice meant for other formats.
#include <gtest/gtest.h>

#include <string>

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
