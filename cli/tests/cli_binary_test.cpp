// The vantrel executable as a user meets it: exit statuses, messages on stderr, pipes,
// full disks, broken pipes, and the demonstration.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <fstream>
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
    ASSERT_EQ(run("--next-frame in.y4m out.y4m"), 0);
    EXPECT_EQ(err(), "");  // no progress line when stderr is no terminal
    ASSERT_EQ(script("cat in.y4m | \"$V\" --next-frame - - | cat >piped.y4m; "
                     "exit ${PIPESTATUS[1]}"),
              0);
    EXPECT_EQ(read("out.y4m").size(), read("in.y4m").size());
    EXPECT_TRUE(read("piped.y4m") == read("out.y4m"));
    EXPECT_FALSE(read("out.y4m") == read("in.y4m"));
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

// Processes of process group `group` that still run (zombies, waiting for a parent to
// collect them, do not count).
int live_in_group(pid_t group) {
    int live = 0;
    DIR *proc = opendir("/proc");
    while (dirent *entry = proc ? readdir(proc) : nullptr) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0, pgrp = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z')
            ++live;
    }
    if (proc)
        closedir(proc);
    return live;
}

// Ctrl-C goes to the whole process group, as a terminal sends it: the run ends as it does
// with one thread, and no filter process outlives it.
TEST_F(Binary, CtrlCUnderThreadsLeavesNoProcessBehind) {
    // Four processes take runs of 4 frames: 20 frames let the first run come out.
    std::vector<uint8_t> stream = clitest::make_stream("YUV4MPEG2 W64 H32 C420", 20, 1);
    const std::string out = path("out.y4m");
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        execl(VANTREL_CLI_PATH, "vantrel", "--quiet", "--threads", "4", "-", out.c_str(),
              (char *)nullptr);
        _exit(127);
    }
    setpgid(pid, pid);
    close(in[0]);
    // The stream stays open after its frames, so the tool is still at work when the
    // signal comes: it has written the first run and waits for more input.
    ASSERT_EQ(::write(in[1], stream.data(), stream.size()), (ssize_t)stream.size());
    const size_t first_run = 23 + 4 * (6 + 64 * 32 * 3 / 2);
    for (int i = 0; i < 500 && read("out.y4m").size() < first_run; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(read("out.y4m").size(), first_run);
    EXPECT_GT(live_in_group(pid), 1) << "the filter processes should be running";
    kill(-pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT))
        << "status " << status;
    int live = 1;
    for (int i = 0; i < 500 && (live = live_in_group(pid)) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(live, 0) << "a filter process outlived the run";
    close(in[1]);
}

}  // namespace
