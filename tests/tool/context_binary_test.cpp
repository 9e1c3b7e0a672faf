// The executable on chunks cut as a decoder cuts them: each chunk given with frames of
// context on either side (--context BEFORE:AFTER), the outputs joined, is the whole run. The
// pictures are large enough that the tool shares each one among eight threads of its own
// accord, with its reader and writer on threads of their own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script_dir.h"
#include "stream_builder.h"

namespace {

// 512 x 256: 131,072 pixels, eight threads' worth at the tool's 16,384 pixels per thread.
const char HEADER[] = "YUV4MPEG2 W512 H256 F25:1 Im C420jpeg";
const int FRAMES = 13;

class ContextBinary : public clitest::ScriptDir {
  protected:
    void SetUp() override {
        ScriptDir::SetUp();
        frame_bytes_ = clitest::format_of(HEADER).frame_bytes();
        planes_ = clitest::frames_of(clitest::make_stream(HEADER, FRAMES, 17), frame_bytes_);
    }

    // Frames first..end-1 of the stream, each marked with its own kind in runs of one to
    // three frames.
    void write_frames(const std::string &name, int first, int end) const {
        const char *const kinds[] = {" It", " Ip", " Ip", " Ib", " It", " It", " Ip"};
        std::ofstream out(path(name), std::ios::binary);
        out << HEADER << '\n';
        for (int n = first; n < end; ++n) {
            out << "FRAME" << kinds[n % 7] << '\n';
            out.write((const char *)planes_[(size_t)n].data(), (std::streamsize)frame_bytes_);
        }
    }

    // vantrel with `args` in the test's directory; its exit status.
    int run(const std::string &args) const {
        const std::string command = "cd '" + dir_ + "' && '" VANTREL_CLI_PATH "' --quiet " + args;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The frames of an output file, each with its FRAME line.
    std::vector<std::string> frames_in(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::string> frames;
        size_t at = bytes.find('\n');
        if (at == std::string::npos)
            return frames;
        ++at;
        while (at < bytes.size()) {
            const size_t line_end = bytes.find('\n', at);
            if (line_end == std::string::npos)
                break;
            frames.push_back(bytes.substr(at, line_end + 1 - at + frame_bytes_));
            at = line_end + 1 + frame_bytes_;
        }
        return frames;
    }

    size_t frame_bytes_ = 0;
    std::vector<std::vector<uint8_t>> planes_;
};

// The chunk table: chunks of 4 and 5 frames, each cut with up to BEFORE frames before it and
// AFTER after it (fewer at the stream's ends; the filter reads one on each side), at one thread and at eight; every chunk's
// output holds its own frames only, and the outputs joined are the whole run's frames.
TEST_F(ContextBinary, JoinedChunksAreTheWholeRun) {
    write_frames("whole.y4m", 0, FRAMES);
    const std::string settings = "--next-frame --only-interlaced ";
    ASSERT_EQ(run(settings + "--threads 1 whole.y4m expected.y4m"), 0);
    const std::vector<std::string> expected = frames_in("expected.y4m");
    ASSERT_EQ((int)expected.size(), FRAMES);
    // The frames read ahead and written behind on threads carry their own FRAME lines.
    ASSERT_EQ(run(settings + "--threads 8 whole.y4m eight.y4m"), 0);
    EXPECT_TRUE(frames_in("eight.y4m") == expected) << "eight threads differ from one";

    struct Cut {
        int before, after;
    };
    for (const Cut cut : {Cut{1, 1}, Cut{2, 1}, Cut{1, 3}, Cut{3, 2}})
        for (int size : {4, 5})
            for (int threads : {1, 8}) {
                SCOPED_TRACE("--context " + std::to_string(cut.before) + ":" +
                             std::to_string(cut.after) + ", chunks of " + std::to_string(size) +
                             ", threads " + std::to_string(threads));
                std::vector<std::string> joined;
                for (int first = 0; first < FRAMES; first += size) {
                    const int last = std::min(first + size, FRAMES) - 1;
                    const int before = std::min(cut.before, first);
                    const int after = std::min(cut.after, FRAMES - 1 - last);
                    write_frames("chunk.y4m", first - before, last + 1 + after);
                    ASSERT_EQ(run(settings + "--threads " + std::to_string(threads) +
                                  " --context " + std::to_string(before) + ":" +
                                  std::to_string(after) + " chunk.y4m part.y4m"),
                              0)
                        << "chunk " << first;
                    const std::vector<std::string> part = frames_in("part.y4m");
                    EXPECT_EQ((int)part.size(), last - first + 1) << "chunk " << first;
                    joined.insert(joined.end(), part.begin(), part.end());
                }
                ASSERT_EQ(joined.size(), expected.size());
                for (size_t n = 0; n < expected.size(); ++n)
                    EXPECT_TRUE(joined[n] == expected[n]) << "frame " << n;
            }
}

}  // namespace
