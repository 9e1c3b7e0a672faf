// The vantrel executable as a user meets it: exit statuses, messages on stderr, pipes,
// full disks, broken pipes, and the demonstration.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>

#include "base/simd_level.h"
#include "cli/convert/row_kernels.h"
#include "core/kernel_tables.h"
#include "script_dir.h"
#include "stream_builder.h"

namespace {

using clitest::SANITIZED;

class Binary : public clitest::ScriptDir {
  protected:
    // vantrel with `args`, stderr into err.txt.
    int run(const std::string &args) { return script("\"$V\" " + args + " 2>err.txt"); }

    std::string err() const { return read("err.txt"); }
};

TEST_F(Binary, CommandLineErrorsExitWithTwoAndNameTheRange) {
    EXPECT_EQ(run(""), 2);
    EXPECT_NE(err().find("Usage: vantrel"), std::string::npos);
    EXPECT_EQ(run("--motion 300 a b"), 2);
    EXPECT_EQ(err(), "vantrel: --motion takes a whole number from 0 to 256, not \"300\"\n");
    EXPECT_EQ(run("--help >help.txt"), 0);
    EXPECT_NE(read("help.txt").find("--taps N"), std::string::npos);
    EXPECT_EQ(run("--version >v.txt"), 0);
    // The level the plug-in's own start-up installs on this processor.
    KernelTables tables;
    kernel_tables_init(&tables);
    const std::string kernels = std::string("kernels: ") + simd_level_name(tables.level);
    const std::string version = read("v.txt");
    EXPECT_EQ(version.rfind("vantrel 1.3.1 (", 0), 0u) << version;
    EXPECT_NE(version.find(kernels + ", conversion: " + cli::row_kernels().name + ")\n"),
              std::string::npos)
        << version;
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

// The common pipe mistakes: the error, then one line of advice.
TEST_F(Binary, RefusedStreamsGetAHintAfterTheError) {
    write("in.mkv", std::string("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01", 9));
    EXPECT_EQ(run("in.mkv out.y4m"), 1);
    EXPECT_NE(err().find("vantrel: in.mkv: not a YUV4MPEG2 stream"), std::string::npos) << err();
    EXPECT_NE(err().find("\nvantrel: hint: this is a Matroska or WebM file, not YUV4MPEG2; "
                         "decode it with FFmpeg: ffmpeg -i FILE -f yuv4mpegpipe -pix_fmt "
                         "yuv420p - | vantrel - OUTPUT\n"),
              std::string::npos)
        << err();
    EXPECT_EQ(script("true | \"$V\" - out.y4m 2>err.txt"), 1);
    EXPECT_NE(err().find("the input is empty\nvantrel: hint: nothing came through the pipe"),
              std::string::npos)
        << err();
    // A YUV4MPEG2 stream with a bad field is told what is wrong, and nothing more.
    write("bad.y4m", "YUV4MPEG2 W0 H24\n");
    EXPECT_EQ(run("bad.y4m out.y4m"), 1);
    EXPECT_EQ(err().find("hint"), std::string::npos) << err();
}

// A preview frame past the end of a file is refused from the file's size, before any output
// is made; from a pipe it can only be told at the end.
TEST_F(Binary, PreviewPastTheEndOfAFileIsRefusedFirst) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W40 H24 C420", 4, 1));
    EXPECT_EQ(run("--preview 4:p.png in.y4m out.y4m"), 3);
    EXPECT_EQ(err(), "vantrel: no preview written: frame 4 is past the end of the stream (4 frames)\n");
    EXPECT_NE(access(path("out.y4m").c_str(), F_OK), 0);
    EXPECT_EQ(run("--preview 3:p.png -q in.y4m out.y4m"), 0);
    EXPECT_EQ(script("cat in.y4m | \"$V\" --preview 9:p.png - out.y4m 2>err.txt"), 3);
    EXPECT_NE(err().find("frame 9 is past the end of the stream (4 frames)"), std::string::npos)
        << err();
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

    // A reader that takes part of frame 0 and goes: what went into the pipe stays there,
    // and the message says that it ends inside a frame (a frame is larger than the pipe).
    write("big.y4m", clitest::make_stream("YUV4MPEG2 W720 H480 C444", 2, 1));
    EXPECT_EQ(script("\"$V\" big.y4m - 2>err.txt | head -c 100000 >/dev/null; exit ${PIPESTATUS[0]}"),
              3);
    EXPECT_EQ(err(), "vantrel: frame 0: cannot write the output: the reader of the output went "
                     "away (broken pipe)\nvantrel: standard output ends inside a frame, after "
                     "the stream header and 0 whole frames: what went into a pipe cannot be "
                     "taken back\n");
}

TEST_F(Binary, TruncatedInputKeepsEveryCompleteFrame) {
    std::vector<uint8_t> stream = clitest::make_stream("YUV4MPEG2 W16 H8 C420", 3, 1);
    stream.resize(stream.size() - 5);
    write("cut.y4m", stream);
    EXPECT_EQ(run("cut.y4m out.y4m"), 1);
    EXPECT_EQ(err(), "vantrel: cut.y4m: frame 2 is truncated: the stream ends after 187 of its "
                     "192 bytes (the 2 frames before it were filtered and written)\n");
    EXPECT_EQ(read("out.y4m").size(), stream.size() + 5 - 6 - 192 + 3);  // " Ip" in the header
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
// with one thread, its threads blocked in a read of a stalled stream or not, and nothing
// of it outlives it.
TEST_F(Binary, CtrlCUnderThreadsLeavesNoProcessBehind) {
    // Large enough to be shared by four threads (small pictures stay on one).
    std::vector<uint8_t> stream = clitest::make_stream("YUV4MPEG2 W512 H128 C420", 20, 1);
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
    const size_t first_run = 25 + 4 * (6 + 512 * 128 * 3 / 2);  // a few frames are out
    for (int i = 0; i < 500 && read("out.y4m").size() < first_run; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(read("out.y4m").size(), first_run);
    kill(-pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT))
        << "status " << status;
    int live = 1;
    for (int i = 0; i < 500 && (live = live_in_group(pid)) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(live, 0) << "a process outlived the run";
    close(in[1]);
}

// Whether process `pid` has its handler for `signal_number` in place: the sign that the
// tool has started its run, read from /proc rather than guessed from a sleep.
bool catches(pid_t pid, int signal_number) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "SigCgt:") == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1;
    return false;
}

bool poll_in(int fd, int seconds) {
    pollfd ready = {fd, POLLIN, 0};
    return ::poll(&ready, 1, seconds * 1000) == 1;
}

int queued_bytes(int fd) {
    int queued = 0;
    return ioctl(fd, FIONREAD, &queued) == 0 ? queued : -1;
}

// Waits up to `seconds` for `ready`; false if it never came.
template <class Ready> bool wait_for(Ready ready, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A file cut short while the tool reads it (truncated by another program) has not ended
// cleanly: the frames read before are written, and the run ends with the input's status. The
// tool writes into a pipe the test holds back, so that the cut comes after the tool has begun
// and long before it reaches the new end; the cut falls on a frame boundary, where nothing
// else would show it.
TEST_F(Binary, AnInputThatShrinksWhileReadIsNoCleanEnd) {
    const std::string header = "YUV4MPEG2 W720 H480 It C422";
    const std::vector<uint8_t> stream = clitest::make_stream(header, 60, 6);
    const size_t head = header.size() + 1, frame = (stream.size() - head) / 60;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        write("in.y4m", stream);
        int drain[2];
        ASSERT_EQ(pipe(drain), 0);
        pid_t tool = fork();
        ASSERT_GE(tool, 0);
        if (tool == 0) {
            int err_fd = open(path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(drain[1], 1);
            dup2(err_fd, 2);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            const std::string t = std::to_string(threads);
            execl(VANTREL_CLI_PATH, "vantrel", "-q", "--threads", t.c_str(), path("in.y4m").c_str(),
                  "-", (char *)nullptr);
            _exit(127);
        }
        close(drain[1]);
        // Held back: the pipe is full and the tool waits to write frame 0 or 1.
        EXPECT_TRUE(wait_for([&] { return queued_bytes(drain[0]) >= 32768; }, 60));
        ASSERT_EQ(truncate(path("in.y4m").c_str(), (off_t)(head + 36 * frame)), 0);
        std::string out;
        char buffer[65536];
        for (ssize_t n; (n = ::read(drain[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, (size_t)n);
        close(drain[0]);
        int status = 0;
        ASSERT_EQ(waitpid(tool, &status, 0), tool);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        EXPECT_EQ(err(), "vantrel: " + path("in.y4m") + ": frame 36: cannot read the frame header: "
                         "the file shrank while it was read: it had " +
                             std::to_string(stream.size()) + " bytes when the run began, " +
                             std::to_string(head + 36 * frame) + " now (the 36 frames before it "
                             "were filtered and written)\n");
        EXPECT_EQ(out.size(), head + 36 * frame);
    }
}

// Every signal the tool handles stops a run within a second at every thread count, whatever
// its streams do: an input that stalls inside a frame (the tool waits in a read), or a reader
// of its output that stops reading (the tool waits to write to a full pipe). The tool dies of
// the signal; an output file holds whole frames, and no temporary name is left, not even
// by SIGKILL. `files` 4 leaves the tool one descriptor beyond the standard streams.
TEST_F(Binary, EverySignalStopsAStalledRunWithinASecond) {
    const std::string header = "YUV4MPEG2 W720 H480 It C422";
    const std::vector<uint8_t> stream = clitest::make_stream(header, 8, 5);
    const size_t head = header.size() + 1, frame = (stream.size() - head) / 8;
    write("in.y4m", stream);
    struct Case {
        bool stalled_output;  // else the input stalls
        int signal_number, threads;
        double frames_fed;    // of a stalled input, before it stalls
        int files;            // RLIMIT_NOFILE, or 0
        const char *message;  // the first line of stderr
        // Whole frames the output file keeps: every frame whose neighbours came in (frame
        // n needs frame n + 1), however far the input stalls behind them; -1: a pipe.
        int kept;
    } cases[] = {
        {false, SIGINT, 1, 3.5, 0, "interrupted by SIGINT", 2},
        {false, SIGTERM, 2, 3.5, 0, "interrupted by SIGTERM", 2},
        {false, SIGHUP, 8, 3.5, 0, "interrupted by SIGHUP", 2},
        {false, SIGQUIT, 2, 1.5, 0, "interrupted by SIGQUIT", 0},
        {false, SIGUSR1, 8, 1.5, 0, "interrupted by SIGUSR1", 0},
        {false, SIGALRM, 1, 1.5, 0, "interrupted by SIGALRM", 0},
        {false, SIGINT, 2, 3.5, 4, "interrupted by SIGINT", -1},
        {false, SIGKILL, 8, 1.5, 0, nullptr, 0},
        {true, SIGINT, 1, 0, 0, "interrupted by SIGINT", -1},
        {true, SIGTERM, 2, 0, 0, "interrupted by SIGTERM", -1},
        {true, SIGHUP, 8, 0, 0, "interrupted by SIGHUP", -1},
        {true, SIGUSR2, 2, 0, 0, "interrupted by SIGUSR2", -1},
        {true, SIGQUIT, 8, 0, 0, "interrupted by SIGQUIT", -1},
        {true, SIGINT, 8, 0, 4, "interrupted by SIGINT", -1},
    };
    for (const Case &c : cases) {
        // The sanitizers' runtimes need descriptors of their own (to read /proc) and
        // report false errors without them.
        if (SANITIZED && c.files)
            continue;
        SCOPED_TRACE(std::string(c.stalled_output ? "stalled output" : "stalled input") + ", " +
                     strsignal(c.signal_number) + ", " + std::to_string(c.threads) + " threads" +
                     (c.files ? ", 4 descriptors" : ""));
        ASSERT_EQ(script("rm -rf c && mkdir c"), 0);
        const std::string out = path("c/out.y4m");
        int feed[2], drain[2], fed[2];
        ASSERT_EQ(pipe(feed), 0);
        ASSERT_EQ(pipe(drain), 0);
        ASSERT_EQ(pipe(fed), 0);
        const size_t feed_bytes = head + (size_t)(c.frames_fed * (double)frame);
        pid_t feeder = -1;
        if (!c.stalled_output) {
            feeder = fork();
            ASSERT_GE(feeder, 0);
            if (feeder == 0) {
                for (size_t done = 0; done < feed_bytes;) {
                    ssize_t n = ::write(feed[1], stream.data() + done, feed_bytes - done);
                    if (n <= 0)
                        _exit(1);
                    done += (size_t)n;
                }
                ssize_t ignored = ::write(fed[1], "", 1);
                (void)ignored;
                pause();  // the input stays open and silent
                _exit(0);
            }
        }
        close(fed[1]);
        pid_t tool = fork();
        ASSERT_GE(tool, 0);
        if (tool == 0) {
            int in = c.stalled_output ? open(path("in.y4m").c_str(), O_RDONLY) : feed[0];
            int err_fd = open(path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            if (c.stalled_output || c.files)
                dup2(drain[1], 1);
            dup2(err_fd, 2);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (c.files) {
                rlimit files = {(rlim_t)c.files, (rlim_t)c.files};
                setrlimit(RLIMIT_NOFILE, &files);
            }
            const std::string threads = std::to_string(c.threads);
            execl(VANTREL_CLI_PATH, "vantrel", "-q", "--threads", threads.c_str(), "-",
                  c.stalled_output || c.files ? "-" : out.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(feed[1]);
        close(drain[1]);
        // Under way: the handler is in place and the stream has stalled (the input all read,
        // or the output's pipe well filled). (With 4 descriptors an output file could not
        // be made: the output is the pipe then.)
        char byte;
        const bool stalled =
            wait_for([&] { return catches(tool, SIGINT); }, 60) &&
            (c.stalled_output ? wait_for([&] { return queued_bytes(drain[0]) >= 32768; }, 60)
                              : poll_in(fed[0], 60) && ::read(fed[0], &byte, 1) == 1 &&
                                    wait_for([&] { return queued_bytes(feed[0]) == 0; }, 60));
        EXPECT_TRUE(stalled) << err();
        struct stat info;
        auto size_of_out = [&] { return stat(out.c_str(), &info) == 0 ? (long long)info.st_size : -1; };
        if (c.kept > 0) {
            const long long whole = (long long)(head + (size_t)c.kept * frame);
            EXPECT_TRUE(wait_for([&] { return size_of_out() == whole; }, 10))
                << "the frames that came in whole are not all out: " << size_of_out() << " bytes";
        }
        const auto sent = std::chrono::steady_clock::now();
        kill(tool, c.signal_number);
        int status = 0;
        const bool ended = wait_for([&] { return waitpid(tool, &status, WNOHANG) == tool; }, 5);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        if (!ended) {
            kill(tool, SIGKILL);
            waitpid(tool, &status, 0);
        }
        if (feeder > 0) {
            kill(feeder, SIGKILL);
            waitpid(feeder, nullptr, 0);
        }
        for (int fd : {feed[0], drain[0], fed[0]})
            close(fd);
        std::printf("%s, %s, threads %d%s: stopped in %.3f s\n",
                    c.stalled_output ? "stalled output" : "stalled input", strsignal(c.signal_number),
                    c.threads, c.files ? ", 4 descriptors" : "", seconds);
        EXPECT_TRUE(ended) << "still running 5 s after the signal";
        EXPECT_LT(seconds, 1.0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number)
            << "status " << status << "; stderr: " << err();
        if (c.message) {
            EXPECT_EQ(err().substr(0, err().find('\n')), std::string("vantrel: ") + c.message);
        }
        EXPECT_EQ(script("cd c && [ -z \"$(ls -A | grep vantrel-)\" ]"), 0) << "a temporary name was left";
        if (c.kept == 0) {
            EXPECT_EQ(size_of_out(), -1) << "an output with no frame";
        } else if (c.kept > 0) {
            EXPECT_EQ(size_of_out(), (long long)(head + (size_t)c.kept * frame));
        }
    }
}

// A picture too small to share is filtered on the starting thread alone, whatever --threads
// says; a large one gets the threads asked for (and a reader and a writer). Counted in
// /proc while the run waits for more input.
TEST_F(Binary, SmallPicturesAreNotShared) {
    const struct {
        const char *header;
        size_t fewest, most;  // threads of the process
    } cases[] = {
        {"YUV4MPEG2 W16 H8 It C420", 1, 1},
        {"YUV4MPEG2 W720 H480 It C420", 10, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        const std::vector<uint8_t> stream = clitest::make_stream(c.header, 3, 2);
        int feed[2];
        ASSERT_EQ(pipe(feed), 0);
        pid_t tool = fork();
        ASSERT_GE(tool, 0);
        if (tool == 0) {
            dup2(feed[0], 0);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            execl(VANTREL_CLI_PATH, "vantrel", "-q", "--threads", "8", "-", "-", (char *)nullptr);
            _exit(127);
        }
        const bool sent = (size_t)::write(feed[1], stream.data(), stream.size()) == stream.size();
        EXPECT_TRUE(sent);
        EXPECT_TRUE(wait_for([&] { return catches(tool, SIGINT) && queued_bytes(feed[0]) == 0; }, 60));
        // The threads start once the first frame is in: give them a moment to appear.
        size_t threads = 0;
        wait_for([&] {
            DIR *tasks = opendir(("/proc/" + std::to_string(tool) + "/task").c_str());
            threads = 0;
            while (dirent *entry = tasks ? readdir(tasks) : nullptr)
                threads += entry->d_name[0] != '.';
            if (tasks)
                closedir(tasks);
            return threads >= c.fewest;
        }, 10);
        EXPECT_GE(threads, c.fewest);
#if defined(__SANITIZE_THREAD__)
        EXPECT_LE(threads, c.most + 1);  // ThreadSanitizer's runtime has a thread of its own
#else
        EXPECT_LE(threads, c.most);
#endif
        kill(tool, SIGTERM);
        close(feed[1]);
        close(feed[0]);
        int status = 0;
        waitpid(tool, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    }
}

// Files the user did not name as the output are never written, and an existing output is
// replaced only once a frame is whole; each case runs in a folder of its own holding
// in.y4m (10 frames) and keep.y4m, and its check (bash) must then succeed. No temporary
// file may be left behind.
TEST_F(Binary, FilesTheUserDidNotAskForAreNeverWritten) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W16 H8 It C420", 10, 3));
    std::vector<uint8_t> bad_first = clitest::make_stream("YUV4MPEG2 W16 H8 It C420", 1, 3);
    bad_first.resize(bad_first.size() - 10);
    write("bad_first.y4m", bad_first);
    struct Case {
        const char *name, *setup, *command;
        int status;
        const char *message, *check;
    } cases[] = {
        {"preview is the input", "", "--preview 0:in.y4m in.y4m out.y4m", 3,
         "the preview in.y4m is the input file; it would be overwritten", "[ ! -e out.y4m ]"},
        {"preview is the input by a hard link and ../", "ln in.y4m link.y4m",
         "--preview 0:../c/link.y4m in.y4m out.y4m", 3, "is the input file", "[ ! -e out.y4m ]"},
        {"preview is the existing output", "", "--preview 3:keep.y4m in.y4m keep.y4m", 3,
         "the preview keep.y4m is the output file", "true"},
        {"preview is the output still to be made", "", "--preview 3:./new.y4m in.y4m new.y4m", 3,
         "is the output file", "[ ! -e new.y4m ]"},
        {"preview is the file on standard input", "", "--preview 0:in.y4m - out.y4m <in.y4m", 3,
         "the preview in.y4m is the file on standard input", "[ ! -e out.y4m ]"},
        {"output is the file on standard input", "", "- ./in.y4m <in.y4m", 3,
         "the output ./in.y4m is the file on standard input; it would be overwritten", "true"},
        {"standard output is the input", "", "in.y4m - >>in.y4m", 3,
         "the output standard output is the input file", "true"},
        {"a bad first frame leaves the output as it was", "", "../bad_first.y4m keep.y4m", 1,
         "keep.y4m was left as it was: no frame was written", "true"},
        {"a bad first frame creates no output", "", "../bad_first.y4m new.y4m", 1,
         "new.y4m was not created: no frame was written", "[ ! -e new.y4m ]"},
        // A run that writes no frame is refused, and its output is never put in place.
        {"a range past the end leaves the output as it was", "", "--range 200:300 in.y4m keep.y4m", 1,
         "in.y4m: no frame to write: the stream has 10 frames, and --range starts at frame 200\n"
         "vantrel: keep.y4m was left as it was: no frame was written\n", "true"},
        {"a chunk that is all context leaves the output as it was", "",
         "--context 6:5 in.y4m keep.y4m", 1,
         "in.y4m: no frame to write: the stream has 10 frames, all of them --context\n"
         "vantrel: keep.y4m was left as it was: no frame was written\n", "true"},
        {"a range past the end adds nothing to standard output", "",
         "--range 200:300 in.y4m - >>keep.y4m", 1, "--range starts at frame 200\n", "true"},
        {"a stream with no frames leaves the output as it was", "head -1 in.y4m >empty.y4m",
         "empty.y4m keep.y4m", 1,
         "empty.y4m: no frame to write: the stream has 0 frames\n"
         "vantrel: keep.y4m was left as it was: no frame was written\n", "true"},
        {"a stream with no frames creates no output", "head -1 in.y4m >empty.y4m", "empty.y4m new.y4m",
         1, "new.y4m was not created: no frame was written", "[ ! -e new.y4m ]"},
        {"an unwritable preview is not removed", "ln -s /dev/full full.png",
         "--preview 0:full.png in.y4m out.y4m", 3,
         "cannot write the preview full.png: no space left on device",
         "[ -L full.png ] && [ \"$(readlink full.png)\" = /dev/full ] && [ -c /dev/full ]"},
        {"a replaced output keeps its mode", "chmod 640 keep.y4m", "in.y4m keep.y4m", 0, "",
         "[ \"$(stat -c %a keep.y4m)\" = 640 ] && ! cmp -s keep.y4m keep.orig"},
        {"an output through a link replaces the linked file", "ln -s keep.y4m link.y4m",
         "in.y4m link.y4m", 0, "", "[ -L link.y4m ] && ! cmp -s keep.y4m keep.orig"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // keep.orig is the reference for "as it was"; cases that replace keep.y4m say so.
        bool replaces = std::string(c.check).find("keep.orig") != std::string::npos;
        std::string body = std::string("rm -rf c && mkdir c && cd c && cp ../in.y4m . && ") +
                           "printf 'keep me' >keep.y4m && cp -p keep.y4m keep.orig && " +
                           "cp -p in.y4m in.orig && " + (*c.setup ? std::string(c.setup) + " && " : "") +
                           "{ \"$V\" " + c.command + " 2>../err.txt; echo $? >../status.txt; } && " +
                           "cmp -s in.y4m in.orig && " + (replaces ? "" : "cmp -s keep.y4m keep.orig && ") +
                           "[ -z \"$(ls -A | grep vantrel-)\" ] && " + c.check;
        EXPECT_EQ(script(body), 0) << "a file was touched; stderr: " << err();
        EXPECT_EQ(read("status.txt"), std::to_string(c.status) + "\n") << err();
        EXPECT_NE(err().find(c.message), std::string::npos) << err();
    }
}

// Bash that sends SIG`name` (number `number`) to the tool started last ($!) once the tool
// has its handler for it in place (a sign from /proc, not a guessed sleep), and waits for it.
std::string signal_when_caught(const std::string &name, int number) {
    return "until [ \"$(readlink /proc/$!/exe)\" = \"$(readlink -f \"$V\")\" ] && "
           "(( 0x$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$!/status) & " +
           std::to_string(1 << (number - 1)) + " )); do sleep 0.01; done; kill -" + name +
           " $!; wait $!";
}

// Runs that stop early, by a signal or a memory limit, end the same way at every thread
// count ($T in the command), and what they keep is what an uninterrupted run writes. Each
// case runs in a folder of its own holding in.y4m, and its check (bash) must then succeed.
TEST_F(Binary, StoppedRunsEndAlikeAtEveryThreadCount) {
    // Large enough to be shared by eight threads (small pictures stay on one).
    const std::string header = "YUV4MPEG2 W512 H256 It C420jpeg";
    write("in.y4m", clitest::make_stream(header, 6, 9));
    const size_t head = header.size() + 1, frame = 6 + 512 * 256 * 3 / 2;
    // One whole frame and a piece of the second, then the input stalls.
    const std::string stalled = "(head -c " + std::to_string(head + frame + 100) +
                                " in.y4m; sleep 5) | ";
    struct Case {
        std::string name, command;
        int status;
        std::string message, check;
    } cases[] = {
        // Frame 0, which has no frame before it, compares with frame 1, which the signal kept
        // from coming: the kept frames are a prefix of the full run's, never a frame
        // filtered as if the stream ended.
        {"an interrupted read is no end of the stream",
         // Job control, so that the background job does not start with SIGINT ignored.
         "set -m; " + stalled + "\"$V\" --threads $T --next-frame - out.y4m 2>err.txt & " +
             signal_when_caught("INT", 2),
         128 + SIGINT, "vantrel: interrupted by SIGINT\nvantrel: out.y4m ",
         "\"$V\" -q --next-frame in.y4m full.y4m && { [ ! -e out.y4m ] || "
         "cmp -s out.y4m <(head -c $(stat -c %s out.y4m) full.y4m); }"},
        // A run too large for the limit, its stream cut inside frame 0: the cut is what is
        // wrong, whatever the thread count.
        {"a frame cut short under an address-space limit",
         "{ printf 'YUV4MPEG2 W8192 H4096 C444p16\\nFRAME\\n'; head -c 10000000 /dev/zero; } | "
         "prlimit --as=1200000000 \"$V\" --threads $T - out.y4m 2>err.txt",
         1, "vantrel: standard input: frame 0 is truncated", "[ ! -e out.y4m ]"},
        // The whole run does not fit: refused after frame 0 at every count, nothing kept.
        // Its frames are counted as the address space they take: 96 MiB each, and the huge
        // page the aligned allocation asks for besides.
        {"a run larger than the address-space limit",
         "{ printf 'YUV4MPEG2 W4096 H4096 C444p16\\nFRAME\\n'; head -c 100663296 /dev/zero; } | "
         "prlimit --as=600000000 \"$V\" --threads $T - out.y4m 2>err.txt",
         4, "vantrel: frame 0: out of memory: the run needs 817 MiB more than the process's "
            "address-space limit leaves\nvantrel: out.y4m was not created: no frame was written\n",
         "[ ! -e out.y4m ]"},
    };
    for (const Case &c : cases)
        for (int threads : {1, 4, 8}) {
            if (SANITIZED && c.command.find("prlimit") != std::string::npos)
                continue;
            SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
            std::string body = "rm -rf c && mkdir c && cd c && cp ../in.y4m . && T=" +
                               std::to_string(threads) + " && { " + c.command +
                               "; echo $? >../status.txt; cp err.txt ../err.txt; } && " + c.check;
            EXPECT_EQ(script(body), 0) << "stderr: " << err();
            EXPECT_EQ(read("status.txt"), std::to_string(c.status) + "\n") << err();
            EXPECT_EQ(err().find(c.message), 0u) << err();
            if (c.message.back() == '\n') {
                EXPECT_EQ(err(), c.message);
            }
        }
}

// Under an address-space limit a run ends the same way at every thread count: over a sweep
// of limits from too small to enough, the status, the messages and the output kept at 2, 8
// and 64 threads are those of one thread. The sweep must see both ends.
TEST_F(Binary, AMemoryLimitEndsRunsAlikeAtEveryThreadCount) {
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizers' runtimes cannot start under an address-space limit";
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W1024 H288 It C420", 4, 7));
    ASSERT_EQ(script("for kib in $(seq 9000 750 26000) 30000 36000 44000; do\n"
                     "  ref=\n"
                     "  for t in 1 2 8 64; do\n"
                     "    got=$( (ulimit -v $kib; \"$V\" -q --threads $t in.y4m out.y4m 2>&1;"
                     " echo \"status $?\"; [ -e out.y4m ] && cksum <out.y4m; rm -f out.y4m) )\n"
                     "    [ $t = 1 ] && ref=$got && echo \"$ref\" | head -1 >>outcomes.txt\n"
                     "    [ \"$got\" = \"$ref\" ] || printf '%s KiB, %s threads:\\n%s\\nnot as at 1:\\n%s\\n'"
                     " $kib $t \"$got\" \"$ref\" >>differences.txt\n"
                     "  done\n"
                     "done"),
              0);
    EXPECT_EQ(read("differences.txt"), "");
    const std::string outcomes = read("outcomes.txt");
    EXPECT_NE(outcomes.find("vantrel: frame 0: out of memory: the run needs"), std::string::npos)
        << outcomes;
    EXPECT_NE(outcomes.find("status 0"), std::string::npos) << outcomes;
}

// Hostile conditions, each a command line as an attacker or an unlucky script gives it. Each
// case runs in a folder of its own holding in.y4m (10 frames, 8 rows) and ref.y4m (its
// filtered output); its command (bash, $V the tool) must give the status and exactly the
// stderr shown, leave the input whole and no temporary file behind, and its check must pass.
// A command that hangs is killed and fails on its status.
TEST_F(Binary, HostileConditionsAreRefusedOrExplained) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W16 H8 It C420", 10, 3));
    ASSERT_EQ(run("-q in.y4m ref.y4m"), 0) << err();
    std::vector<uint8_t> bad_first = clitest::make_stream("YUV4MPEG2 W16 H8 It C420", 1, 3);
    bad_first.resize(bad_first.size() - 10);
    write("bad_first.y4m", bad_first);
    const std::string long_name(300, 'a');
    // As root, permissions are no obstacle: the read-only folder case runs as nobody then.
    const std::string as_user = "$( [ \"$(id -u)\" = 0 ] && echo setpriv --reuid=65534 "
                                "--regid=65534 --clear-groups) ";
    struct Case {
        std::string name, setup, command;
        int status;
        std::string messages, check;
    } cases[] = {
        // A preview that leads to the output the run is about to create.
        {"preview is a link to the output still to be made", "ln -s out.y4m prev.png",
         "\"$V\" --preview 3:prev.png in.y4m out.y4m", 3,
         "the preview prev.png is the output file; it would be overwritten\n",
         "[ ! -e out.y4m ] && [ -L prev.png ]"},
        {"the same with threads", "ln -s out.y4m prev.png",
         "\"$V\" --threads 4 --preview 3:prev.png in.y4m out.y4m", 3,
         "the preview prev.png is the output file; it would be overwritten\n",
         "[ ! -e out.y4m ] && [ -L prev.png ]"},
        {"preview is a chain of links through another folder to the output",
         "mkdir d && ln -s ../out.y4m d/hop && ln -s d/hop prev.png",
         "\"$V\" --preview 0:prev.png in.y4m ./out.y4m", 3,
         "the preview prev.png is the output file; it would be overwritten\n", "[ ! -e out.y4m ]"},
        {"output and preview are links to one missing file", "ln -s new.y4m a && ln -s new.y4m b",
         "\"$V\" --preview 0:b in.y4m a", 3, "the preview b is the output file; it would be overwritten\n",
         "[ ! -e new.y4m ]"},
        // Closed standard streams: reported at once, never replaced by the tool's own pipe.
        {"closed standard input", "", "timeout -s KILL 30 \"$V\" - out.y4m <&-", 1,
         "cannot read standard input: it is closed\n", "[ ! -e out.y4m ]"},
        {"closed standard output", "", "timeout -s KILL 30 \"$V\" in.y4m - >&-", 3,
         "cannot write standard output: it is closed\n", "true"},
        {"closed standard input and output with files named", "",
         "timeout -s KILL 30 \"$V\" -q in.y4m out.y4m <&- >&-", 0, "", "cmp -s out.y4m ../ref.y4m"},
        {"the same with threads", "",
         "timeout -s KILL 30 \"$V\" -q --threads 3 in.y4m out.y4m <&- >&-", 0, "",
         "cmp -s out.y4m ../ref.y4m"},
        // Options that were dropped or checked only after the run.
        {"a repeated option", "", "\"$V\" --preview 5:p.png --preview 6:q.png in.y4m out.y4m", 2,
         "--preview is given twice; give it once\n", "[ ! -e out.y4m ] && [ ! -e q.png ]"},
        {"a preview that --frames cuts off", "", "\"$V\" --frames 5 --preview 7:p.png in.y4m out.y4m", 2,
         "--preview 7: frame 7 is past the end: --frames 5 keeps frames 0 to 4\n", "[ ! -e out.y4m ]"},
        {"margins that cover the picture", "", "\"$V\" -q --top 4 --bottom 4 in.y4m out.y4m", 0,
         "--top 4 and --bottom 4 cover all 8 rows of the picture: no row is filtered\n",
         "cmp -s -i 25 in.y4m out.y4m"},
        {"margins that leave a row", "", "\"$V\" -q --top 4 --bottom 3 in.y4m out.y4m", 0, "",
         "[ -s out.y4m ]"},
        // Messages that said one thing twice, or the wrong thing.
        {"a bad first frame is told once", "", "\"$V\" ../bad_first.y4m new.y4m", 1,
         "../bad_first.y4m: frame 0 is truncated: the stream ends after 182 of its 192 bytes\n"
         "vantrel: new.y4m was not created: no frame was written\n",
         "[ ! -e new.y4m ]"},
        {"a stream that starts with a line break", "printf '\\nYUV4MPEG2 W8 H8\\n' >nl.y4m",
         "\"$V\" nl.y4m out.y4m", 1,
         "nl.y4m: not a YUV4MPEG2 stream (it starts with an empty line)\n"
         "vantrel: hint: vantrel reads YUV4MPEG2, a header line then frames; raw video has no "
         "header: have FFmpeg write the stream with -f yuv4mpegpipe\n",
         "[ ! -e out.y4m ]"},
        {"an existing writable output in a read-only folder",
         "chmod 755 .. . && mkdir ro && printf 'keep me' >ro/out.y4m && chmod 666 ro/out.y4m && chmod 555 ro",
         as_user + "\"$V\" in.y4m ro/out.y4m", 3,
         "cannot replace ro/out.y4m: its folder ro is not writable (Permission denied), and the "
         "new file is made there before it takes the old one's place: make the folder writable, "
         "or write to another folder\n",
         "[ \"$(cat ro/out.y4m)\" = 'keep me' ]"},
        {"an over-long output name", "", "\"$V\" in.y4m " + long_name + ".y4m", 3,
         "cannot create " + long_name + ".y4m: the name is 304 bytes long, and its folder takes "
         "names of at most 255\n", "true"},
        {"an over-long preview name, before any frame", "",
         "\"$V\" --preview 1:" + long_name + ".png in.y4m out.y4m", 3,
         "cannot create the preview " + long_name + ".png: the name is 304 bytes long, and its "
         "folder takes names of at most 255\n", "[ ! -e out.y4m ]"},
        {"a preview in a missing folder, before any frame", "",
         "\"$V\" --preview 1:no/p.png in.y4m out.y4m", 3,
         "cannot create the preview no/p.png: No such file or directory\n", "[ ! -e out.y4m ]"},
        {"a preview that is a directory, before any frame", "mkdir p.png",
         "\"$V\" --preview 1:p.png in.y4m out.y4m", 3,
         "cannot write the preview p.png: it is a directory\n", "[ ! -e out.y4m ]"},
        // The preview never goes into the video stream, by whatever name it reaches it;
        // a pipe's end, once written, cannot be taken back.
        {"a preview into the output's pipe by /dev/stdout", "",
         "( set -o pipefail; \"$V\" --preview 3:/dev/stdout in.y4m - | cat >o.y4m )", 3,
         "the preview /dev/stdout is the output's pipe; what is written would go into its stream\n",
         "[ ! -s o.y4m ]"},
        {"a preview into the output file by /dev/fd/1", "",
         "\"$V\" --preview 3:/dev/fd/1 in.y4m - >o.y4m", 3,
         "the preview /dev/fd/1 is the output file; it would be overwritten\n", "[ ! -s o.y4m ]"},
        {"a preview to -", "", "\"$V\" --preview 0:- in.y4m - >o.y4m", 2,
         "--preview 0:-: the preview is written to a file, never to standard output; give a file "
         "name (./- for a file named -)\n",
         "[ ! -s o.y4m ] && [ ! -e - ]"},
        {"a preview into an output FIFO by a link", "mkfifo f && ln -s f g",
         "timeout -s KILL 30 \"$V\" --preview 0:g in.y4m f", 3,
         "the preview g is the output's pipe; what is written would go into its stream\n", "[ -p f ]"},
        {"the output is the pipe on standard input", "",
         "( set -o pipefail; cat in.y4m | timeout -s KILL 30 \"$V\" - /dev/stdin )", 3,
         "the output /dev/stdin is the pipe on standard input; what is written would go into its "
         "stream\n", "true"},
        // An unset variable in a script gives an empty name: a command-line error.
        {"an empty output name", "", "\"$V\" in.y4m ''", 2,
         "the output is an empty name: give a file, or - for a pipe\n", "true"},
        // The name promises a container the stream is not: the run is done, and told so.
        {"an output named .mkv", "", "\"$V\" -q in.y4m out.mkv", 0,
         "note: out.mkv holds a YUV4MPEG2 stream, not Matroska, whatever its name says; to "
         "encode it, pipe into FFmpeg: vantrel INPUT - | ffmpeg -i - out.mkv\n",
         "cmp -s out.mkv ../ref.y4m"},
        // Opening a FIFO waits for its writer; a signal then is an interruption, not an error.
        {"a FIFO with no writer, interrupted", "mkfifo f",
         // (The shell's job notice goes to /dev/null, the tool's messages to err.txt.)
         "(set -m; exec 3>&2 2>/dev/null; \"$V\" f out.y4m 2>&3 & " +
             signal_when_caught("INT", 2) + ")", 128 + SIGINT,
         "interrupted by SIGINT\n", "[ ! -e out.y4m ]"},
    };
    std::vector<Case> table(std::begin(cases), std::end(cases));
    // Root replaces anyone's file; another user in a sticky folder (/tmp) may not, and is
    // told so before any frame rather than when the first frame is put in place.
    if (getuid() == 0)
        table.push_back({"another user's file in a sticky folder",
                         "chmod 755 .. . && mkdir st && chmod 1777 st && printf 'keep me' >st/out.y4m",
                         as_user + "\"$V\" in.y4m st/out.y4m", 3,
                         "cannot replace st/out.y4m: it belongs to another user, and its folder "
                         "st lets only a file's owner replace it\n",
                         "[ \"$(cat st/out.y4m)\" = 'keep me' ] && [ $(ls -A st | wc -l) = 1 ]"});
    // A block device (a mistyped /dev/sdX) is refused before it is opened; the node made here
    // leads to a block device number kept for local use, which no disk has.
    if (getuid() == 0 && script("mknod blk b 60 0 && rm blk") == 0) {
        table.push_back({"a block device as the output", "mknod blk b 60 0", "\"$V\" in.y4m blk", 3,
                         "will not write to blk: it is a block device (a disk or a partition), "
                         "not a file or a pipe\n", "[ -b blk ]"});
        table.push_back({"a block device as the preview", "mknod blk b 60 0",
                         "\"$V\" --preview 1:blk in.y4m out.y4m", 3,
                         "will not write to the preview blk: it is a block device (a disk or a "
                         "partition), not a file or a pipe\n", "[ -b blk ] && [ ! -e out.y4m ]"});
    }
    for (const Case &c : table) {
        SCOPED_TRACE(c.name);
        std::string body = "rm -rf c && mkdir c && cd c && cp ../in.y4m . && " +
                           (c.setup.empty() ? std::string() : c.setup + " && ") + "{ " +
                           c.command + " 2>../err.txt; echo $? >../status.txt; } && " +
                           "cmp -s in.y4m ../in.y4m && [ -z \"$(ls -A | grep vantrel-)\" ] && " +
                           c.check;
        EXPECT_EQ(script(body), 0) << "the check failed; stderr: " << err();
        EXPECT_EQ(read("status.txt"), std::to_string(c.status) + "\n") << err();
        EXPECT_EQ(err(), c.messages.empty() ? "" : "vantrel: " + c.messages);
        script("chmod -R u+w c");
    }
}

// A real block device, named or on standard output, is refused before a byte reaches it: a
// loop device over a file of zeros stands in for a disk, and the file must stay zeros.
TEST_F(Binary, ABlockDeviceIsNeverWritten) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W16 H8 C420", 2, 3));
    if (getuid() != 0 || script("head -c 1048576 /dev/zero >disk.img && losetup -f --show "
                                "disk.img >loop.txt 2>/dev/null") != 0)
        GTEST_SKIP() << "no loop device to stand in for a disk (needs root and losetup)";
    EXPECT_EQ(script("L=$(cat loop.txt); trap 'losetup -d $L' EXIT\n"
                     "\"$V\" in.y4m $L 2>named.txt; echo $? >named_status.txt\n"
                     "\"$V\" in.y4m - >$L 2>stdout.txt; echo $? >stdout_status.txt\n"
                     "sync; losetup -d $L; trap - EXIT\n"
                     "cmp -s disk.img <(head -c 1048576 /dev/zero)"),
              0) << "the device was written";
    const std::string loop = read("loop.txt").substr(0, read("loop.txt").find('\n'));
    EXPECT_EQ(read("named_status.txt"), "3\n");
    EXPECT_EQ(read("named.txt"), "vantrel: will not write to " + loop +
                                     ": it is a block device (a disk or a partition), not a "
                                     "file or a pipe\n");
    EXPECT_EQ(read("stdout_status.txt"), "3\n");
    EXPECT_EQ(read("stdout.txt"), "vantrel: will not write to standard output: it is a block "
                                  "device (a disk or a partition), not a file or a pipe\n");
}

TEST_F(Binary, AStreamIsNeverWrittenToATerminal) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W16 H8 C420", 2, 3));
    // script(1) gives the tool a terminal as its standard output.
    ASSERT_EQ(script("export V; script -qec '\"$V\" in.y4m - 2>err.txt' /dev/null >/dev/null; echo $? >status.txt"),
              0);
    EXPECT_EQ(read("status.txt"), "3\n");
    EXPECT_EQ(err(), "vantrel: will not write binary data to the terminal on standard output; "
                     "redirect it to a file or a pipe\n");
    // Nor read from one: a terminal as input would wait silently for video typed in.
    ASSERT_EQ(script("export V; script -qec '\"$V\" - out.y4m 2>err.txt; echo $? >status.txt' "
                     "/dev/null </dev/null >/dev/null"),
              0);
    EXPECT_EQ(read("status.txt"), "1\n");
    EXPECT_EQ(err(), "vantrel: will not read video from the terminal on standard input; pipe a "
                     "stream in, or give a file\n");
}

// A file that fills up (a file size limit stands in for a full disk) is cut back to its last
// whole frame; if not even one frame fits, an existing file is left as it was.
TEST_F(Binary, AFullFileKeepsOnlyWholeFrames) {
    const std::string header = "YUV4MPEG2 W64 H64 C444";
    write("in.y4m", clitest::make_stream(header, 5, 2));
    const size_t head = header.size() + 4, frame = 6 + 64 * 64 * 3;  // " Ip\n"
    // ulimit -f counts 1024-byte blocks; the tool ignores SIGXFSZ itself (its default would
    // kill it mid-frame), so writes past the limit fail with EFBIG.
    auto limited = [&](int blocks, const std::string &output) {
        return script("(ulimit -f " + std::to_string(blocks) + "; exec \"$V\" in.y4m " +
                      output + ") 2>err.txt");
    };
    ASSERT_LT(head + 2 * frame, 30 * 1024u);
    ASSERT_GT(head + 3 * frame, 30 * 1024u);
    EXPECT_EQ(limited(30, "out.y4m"), 3);
    EXPECT_EQ(err(), "vantrel: frame 2: cannot write the output: the output file is too large for "
                     "the file system\nvantrel: out.y4m holds the stream header and 2 whole frames\n");
    std::string out = read("out.y4m");
    ASSERT_EQ(out.size(), head + 2 * frame);
    EXPECT_EQ(out.substr(head, 6), "FRAME\n");
    EXPECT_EQ(out.substr(head + frame, 6), "FRAME\n");

    // Standard output redirected to a file is cut back the same way; appended to one, only
    // the stream's own bytes go.
    const struct {
        const char *redirect, *before;
        int blocks;
        size_t frames;
        const char *told;
    } redirected[] = {
        {">", "", 30, 2, "standard output holds the stream header and 2 whole frames"},
        {">>", "keep me", 30, 2, "standard output ends with the stream header and 2 whole frames"},
        {">>", "keep me", 10, 0, "standard output was cut back to where the stream began: no "
                                 "frame was written"},
    };
    for (const auto &r : redirected) {
        SCOPED_TRACE(std::string(r.redirect) + " " + std::to_string(r.blocks) + " KiB");
        write("std.y4m", r.before);
        EXPECT_EQ(limited(r.blocks, std::string("- ") + r.redirect + "std.y4m"), 3);
        EXPECT_EQ(err(), "vantrel: frame " + std::to_string(r.frames) + ": cannot write the "
                         "output: the output file is too large for the file system\nvantrel: " +
                         r.told + "\n");
        out = read("std.y4m");
        const size_t start = std::string(r.before).size();
        ASSERT_EQ(out.size(), start + (r.frames ? head + r.frames * frame : 0));
        EXPECT_EQ(out.substr(0, start), r.before);
        for (size_t n = 0; n < r.frames; ++n)
            EXPECT_EQ(out.substr(start + head + n * frame, 6), "FRAME\n") << "frame " << n;
    }

    write("keep.y4m", "keep me");
    EXPECT_EQ(limited(10, "keep.y4m"), 3);
    EXPECT_NE(err().find("keep.y4m was left as it was: no frame was written"), std::string::npos)
        << err();
    EXPECT_EQ(read("keep.y4m"), "keep me");
    EXPECT_EQ(script("ls -A | grep -q vantrel-"), 1);  // no temporary file left behind
}

// SIGINT or SIGTERM while the tool writes a regular file: it stops on a frame boundary, the
// file holds the header and whole frames, the message counts them, and the tool dies of the
// signal (the shell's 128 + signal). An endless stream keeps it busy, and a stalled one
// leaves it waiting in a read.
TEST_F(Binary, ASignalStopsTheRunOnAWholeFrame) {
    const std::string header = "YUV4MPEG2 W720 H480 It C422";
    std::vector<uint8_t> one = clitest::make_stream(header, 1, 4);
    const size_t head = header.size() + 1, frame = one.size() - head;
    for (int signal_number : {SIGINT, SIGTERM})
        for (bool stall : {false, true}) {
            SCOPED_TRACE(std::string(signal_number == SIGINT ? "SIGINT" : "SIGTERM") +
                         (stall ? ", stalled input" : ", busy"));
            int feed[2];
            ASSERT_EQ(pipe(feed), 0);
            pid_t feeder = fork();
            ASSERT_GE(feeder, 0);
            if (feeder == 0) {
                close(feed[0]);
                const uint8_t *p = one.data();
                ssize_t ok = ::write(feed[1], p, head);
                for (int n = 0; ok >= 0; ++n) {
                    size_t part = stall && n == 3 ? frame / 2 : frame;
                    for (size_t done = 0; ok >= 0 && done < part; done += (size_t)ok)
                        ok = ::write(feed[1], p + head + done, part - done);
                    if (stall && n == 3)
                        pause();
                }
                _exit(0);
            }
            pid_t tool = fork();
            ASSERT_GE(tool, 0);
            if (tool == 0) {
                dup2(feed[0], 0);
                close(feed[0]);
                close(feed[1]);
                int err_fd = open(path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(err_fd, 2);
                execl(VANTREL_CLI_PATH, "vantrel", "--threads", "4", "-",
                      path("out.y4m").c_str(), (char *)nullptr);
                _exit(127);
            }
            close(feed[0]);
            close(feed[1]);
            // The signal comes once the first frame is in place (however slow the build),
            // while later frames are on their way or the read waits.
            for (int waited = 0; access(path("out.y4m").c_str(), F_OK) != 0 && waited < 60000;
                 waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(tool, signal_number);
            int status = 0;
            ASSERT_EQ(waitpid(tool, &status, 0), tool);
            kill(feeder, SIGKILL);
            waitpid(feeder, nullptr, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), signal_number);

            // The file runs to a few hundred megabytes: only its frame markers are read.
            struct stat info;
            ASSERT_EQ(stat(path("out.y4m").c_str(), &info), 0) << err();
            size_t size = (size_t)info.st_size;
            ASSERT_GE(size, head + frame) << err();
            ASSERT_EQ((size - head) % frame, 0u) << "a torn frame: " << size << " bytes";
            size_t frames = (size - head) / frame;
            if (stall) {
                EXPECT_LE(frames, 3u);
            }
            std::ifstream out(path("out.y4m"), std::ios::binary);
            for (size_t n = 0; n < frames; ++n) {
                char marker[6] = {};
                out.seekg((std::streamoff)(head + n * frame));
                out.read(marker, 6);
                ASSERT_EQ(std::string(marker, 6), "FRAME\n") << "frame " << n;
            }
            std::string name = signal_number == SIGINT ? "SIGINT" : "SIGTERM";
            EXPECT_EQ(err(), "vantrel: interrupted by " + name + "\nvantrel: " + path("out.y4m") +
                                 " holds the stream header and " + std::to_string(frames) +
                                 (frames == 1 ? " whole frame\n" : " whole frames\n"));
            std::remove(path("out.y4m").c_str());
        }
}

}  // namespace
