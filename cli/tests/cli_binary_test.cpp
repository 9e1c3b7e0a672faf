// The vantrel executable as a user meets it: exit statuses, messages on stderr, pipes,
// full disks, broken pipes, and the demonstration.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <iterator>

#include "stream_builder.h"

namespace {

class Binary : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantrel-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Runs a bash script in the test's directory, with $V the executable; returns the
    // script's exit status.
    int script(const std::string &body) {
        write("run.sh", "cd '" + dir_ + "'\nV='" + VANTREL_CLI_PATH + "'\n" + body + "\n");
        int status = std::system(("bash '" + path("run.sh") + "'").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // vantrel with `args`, stderr into err.txt.
    int run(const std::string &args) { return script("\"$V\" " + args + " 2>err.txt"); }

    std::string read(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string &name, const std::string &text) const {
        std::ofstream out(path(name), std::ios::binary);
        out << text;
    }
    void write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        write(name, std::string(bytes.begin(), bytes.end()));
    }
    std::string err() const { return read("err.txt"); }

    std::string dir_;
};

TEST_F(Binary, CommandLineErrorsExitWithTwoAndNameTheRange) {
    EXPECT_EQ(run(""), 2);
    EXPECT_NE(err().find("Usage: vantrel"), std::string::npos);
    EXPECT_EQ(run("--motion 300 a b"), 2);
    EXPECT_EQ(err(), "vantrel: --motion takes a whole number from 0 to 256, not \"300\"\n");
    EXPECT_EQ(run("--help >help.txt"), 0);
    EXPECT_NE(read("help.txt").find("--taps N"), std::string::npos);
    EXPECT_EQ(run("--version >v.txt"), 0);
    EXPECT_EQ(read("v.txt"), "vantrel 1.3.1\n");
}

TEST_F(Binary, FilesAndPipesGiveTheSameOutput) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W40 H24 F25:1 It A1:1 C422", 4, 1));
    ASSERT_EQ(run("--next-frame --quiet in.y4m out.y4m"), 0);
    EXPECT_EQ(err(), "");
    ASSERT_EQ(script("cat in.y4m | \"$V\" -q --next-frame - - | cat >piped.y4m; "
                     "exit ${PIPESTATUS[1]}"),
              0);
    EXPECT_EQ(read("out.y4m").size(), read("in.y4m").size());
    EXPECT_TRUE(read("piped.y4m") == read("out.y4m"));
    EXPECT_FALSE(read("out.y4m") == read("in.y4m"));
}

// Not on a terminal: no progress line, only the summary, which scripts and logs can read.
TEST_F(Binary, ARunEndsWithOneSummaryLine) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W40 H24 C420", 4, 1));
    write("one.y4m", clitest::make_stream("YUV4MPEG2 W40 H24 C420", 1, 1));
    // "vantrel: 4 frames in S s (F fps)\n", the speed left out when the run took no time.
    auto is_summary = [](const std::string &text) {
        double seconds = -1, fps = -1;
        char end = 0;
        int n = std::sscanf(text.c_str(), "vantrel: 4 frames in %lf s (%lf fps)%c", &seconds, &fps, &end);
        return text.find('\n') == text.size() - 1 && seconds >= 0 &&
               (n == 3 ? fps > 0 && end == '\n' : n == 1 && text.find(" s\n") != std::string::npos);
    };
    ASSERT_EQ(run("in.y4m out.y4m"), 0);
    EXPECT_TRUE(is_summary(err())) << err();
    // Into a pipe, with the video on stdout.
    ASSERT_EQ(script("\"$V\" in.y4m - 2>&1 >/dev/null | cat >err.txt"), 0);
    EXPECT_TRUE(is_summary(err())) << err();
    ASSERT_EQ(run("one.y4m out.y4m"), 0);
    EXPECT_EQ(err().find("vantrel: 1 frame in "), 0u) << err();
    ASSERT_EQ(run("-q in.y4m out.y4m"), 0);
    EXPECT_EQ(err(), "");
    // A failed run says what failed, not that it succeeded.
    EXPECT_EQ(run("in.y4m no/such/dir/out.y4m"), 3);
    EXPECT_EQ(err().find("frames in"), std::string::npos) << err();
}

// On a terminal the progress line is drawn and then blanked, so that the summary and the
// shell's prompt start on a clean line.
TEST_F(Binary, ProgressIsDrawnOnlyOnATerminalAndCleared) {
    if (std::system("script -q -e -c true /dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W40 H24 C420", 4, 1));
    ASSERT_EQ(script("script -q -e -c \"'$V' in.y4m out.y4m\" /dev/null >tty.txt"), 0);
    const std::string tty = read("tty.txt");
    const size_t summary = tty.find("vantrel: 4 frames in ");
    ASSERT_NE(summary, std::string::npos) << tty;
    const std::string progress = tty.substr(0, summary);
    EXPECT_EQ(progress.find("\rvantrel: "), 0u) << progress;
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), '\r');  // blanked: the summary overwrites the line's start
    EXPECT_EQ(progress.find('\n'), std::string::npos);
    const size_t blank = progress.rfind('\r', progress.size() - 2);
    EXPECT_EQ(progress.find_first_not_of(' ', blank + 1), progress.size() - 1);

    ASSERT_EQ(script("script -q -e -c \"'$V' -q in.y4m out.y4m\" /dev/null >tty.txt"), 0);
    EXPECT_EQ(read("tty.txt"), "");
}

TEST_F(Binary, BadInputExitsWithOneAndLeavesTheOutputAlone) {
    write("out.y4m", "keep me");
    write("mono.y4m", "YUV4MPEG2 W8 H8 Cmono\n");
    EXPECT_EQ(run("mono.y4m out.y4m"), 1);
    EXPECT_EQ(err(), "vantrel: mono.y4m: monochrome video (Cmono) is not supported: the filter "
                     "needs colour (4:2:0, 4:2:2 or 4:4:4)\n");
    EXPECT_EQ(read("out.y4m"), "keep me");
    EXPECT_EQ(run("missing.y4m out.y4m"), 1);
    EXPECT_EQ(err(), "vantrel: cannot open missing.y4m: No such file or directory\n");
    EXPECT_EQ(run(". out.y4m"), 1);
    EXPECT_NE(err().find("it is a directory"), std::string::npos);
    EXPECT_EQ(read("out.y4m"), "keep me");
}

TEST_F(Binary, OutputFailuresExitWithThree) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W64 H64 C444", 24, 1));  // > a pipe's buffer
    EXPECT_EQ(run("in.y4m /dev/full"), 3);
    EXPECT_NE(err().find("no space left on device"), std::string::npos) << err();

    EXPECT_EQ(script("\"$V\" in.y4m - 2>err.txt | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}"), 3);
    EXPECT_NE(err().find("broken pipe"), std::string::npos) << err();

    // The input named as the output would be destroyed before it is read.
    std::string before = read("in.y4m");
    EXPECT_EQ(run("in.y4m ./in.y4m"), 3);
    EXPECT_NE(err().find("is the input file"), std::string::npos) << err();
    EXPECT_TRUE(read("in.y4m") == before);

    EXPECT_EQ(run("in.y4m no/such/dir/out.y4m"), 3);
    EXPECT_NE(err().find("cannot create no/such/dir/out.y4m"), std::string::npos) << err();
}

TEST_F(Binary, TruncatedInputKeepsEveryCompleteFrame) {
    std::vector<uint8_t> stream = clitest::make_stream("YUV4MPEG2 W16 H8 C420", 3, 1);
    stream.resize(stream.size() - 5);
    write("cut.y4m", stream);
    EXPECT_EQ(run("cut.y4m out.y4m"), 1);
    EXPECT_EQ(err(), "vantrel: cut.y4m: frame 2 is truncated: the stream ends after 187 of its "
                     "192 bytes (the 2 frames before it were filtered and written)\n");
    EXPECT_EQ(read("out.y4m").size(), stream.size() + 5 - 6 - 192);
}

TEST_F(Binary, DemoWritesItsFiles) {
    ASSERT_EQ(run("--demo demo --quiet"), 0) << err();
    EXPECT_EQ(read("demo/input.y4m").size(), read("demo/output.y4m").size());
    EXPECT_GT(read("demo/input.y4m").size(), 1000000u);
    EXPECT_FALSE(read("demo/input.y4m") == read("demo/output.y4m"));
    EXPECT_EQ(read("demo/before_after.png").substr(1, 3), "PNG");
    write("file", "x");
    EXPECT_EQ(run("--demo file"), 3);
    EXPECT_NE(err().find("exists and is not a directory"), std::string::npos);
}

}  // namespace
