// The built tool under limits and stop signals: an address-space limit ends a run the same
// way at every thread count, and a stop signal ends a run whatever it is waiting on.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "script_dir.h"
#include "stream_builder.h"

namespace {

using clitest::SANITIZED;

using BinaryLimits = clitest::ScriptDir;

// Limits from well below what a run needs to well above it, each at 1, 2 and 8 threads: the
// same status, the same messages and the same output (whole frames, or none) at every thread
// count. A 1080 picture of 16-bit 4:4:4 is split among threads, whose stacks, buffers and
// allocator arenas are what a limit sees besides the frames; a preview adds its pictures and
// the PNG encoder's buffers.
TEST_F(BinaryLimits, AnAddressSpaceLimitGivesOneOutcomeAtEveryThreadCount) {
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizers' runtimes cannot start under an address-space limit";
    const char *header = "YUV4MPEG2 W1920 H1080 F25:1 It C444p16";
    write("in.y4m", clitest::make_stream(header, 4, 11));
    const size_t frame = (size_t)1920 * 1080 * 3 * 2 + 6, head = std::string(header).size() + 1;
    struct Case {
        const char *options;
        int from_kib, to_kib, step_kib;
    } cases[] = {
        {"", 100000, 180000, 5000},
        {"--preview 2:p.png", 200000, 320000, 10000},
        {"--next-frame", 100000, 180000, 8000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        std::ostringstream body;
        body << "for kib in $(seq " << c.from_kib << " " << c.step_kib << " " << c.to_kib
             << "); do\n"
             << "  for t in 1 2 8; do\n"
             << "    ( ulimit -v $kib; exec \"$V\" -q " << c.options
             << " --threads $t in.y4m out.y4m ) 2>err.txt\n"
             << "    s=$?\n"
             << "    size=$( [ -e out.y4m ] && stat -c %s out.y4m || echo none )\n"
             << "    sum=$( [ -e out.y4m ] && cksum <out.y4m )\n"
             << "    echo \"$kib $t $s $size $sum $(tr '\\n' '|' <err.txt)\"\n"
             << "    rm -f out.y4m p.png\n"
             << "  done\n"
             << "done >outcomes.txt";
        ASSERT_EQ(script(body.str()), 0);
        std::istringstream lines(read("outcomes.txt"));
        std::string line, reference;
        int refused = 0, passed = 0, runs = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            long kib;
            int threads, status;
            std::string size, rest;
            fields >> kib >> threads >> status >> size;
            std::getline(fields, rest);
            ++runs;
            EXPECT_TRUE(status == 0 || status == 4) << line;
            if (size != "none") {
                const size_t bytes = std::stoull(size);
                EXPECT_EQ((bytes - head) % frame, 0u) << "a frame cut off: " << line;
            }
            if (threads == 1) {
                reference = std::to_string(status) + " " + size + rest;
                refused += status == 4;
                passed += status == 0;
            } else {
                EXPECT_EQ(std::to_string(status) + " " + size + rest, reference)
                    << kib << " KiB at " << threads << " threads, not as at 1 thread";
            }
        }
        EXPECT_EQ(runs, 3 * ((c.to_kib - c.from_kib) / c.step_kib + 1));
        // The sweep spans both outcomes, or it tests nothing.
        EXPECT_GT(refused, 0);
        EXPECT_GT(passed, 0);
    }
}

// A stop signal sent while the tool opens a FIFO whose other end nobody opens (an output
// FIFO with no reader, an input FIFO with no writer), at moments from before the tool has
// started to well into its wait: every run ends of the signal. The bound of 10 s, against a
// promise of a second, is for a loaded test machine; a lost signal waits forever.
TEST_F(BinaryLimits, AStopSignalEndsTheOpenOfAFifo) {
    write("in.y4m", clitest::make_stream("YUV4MPEG2 W32 H8 It C420", 3, 5));
    const struct {
        const char *name;
        int number;
    } signals[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"USR1", SIGUSR1},
                   {"ALRM", SIGALRM}};
    const char *moments[] = {"0", "0.0005", "0.002", "0.005", "0.02", "0.1"};
    struct End {
        const char *name, *command;
    } ends[] = {
        {"output FIFO without a reader", "\"$V\" -q in.y4m ff"},
        {"input FIFO without a writer", "\"$V\" -q ff out.y4m"},
    };
    constexpr int TRIES = 6;
    int runs = 0;
    for (const End &end : ends)
        for (const auto &sig : signals)
            for (const char *moment : moments) {
                std::ostringstream body;
                // Job control, so that the background tool does not start with SIGINT ignored, and
                // the watchdog is a group of its own, ended with its sleep.
                body << "set -m\n"
                     << "for i in $(seq " << TRIES << "); do\n"
                     << "  rm -f ff out.y4m; mkfifo ff\n"
                     << "  " << end.command << " 2>/dev/null & p=$!\n"
                     << "  ( sleep 10; kill -KILL $p ) 2>/dev/null & w=$!\n"
                     << "  sleep " << moment << "; kill -" << sig.name << " $p 2>/dev/null\n"
                     << "  wait $p; s=$?; kill -- -$w 2>/dev/null; wait $w\n"
                     << "  echo \"$s $( [ -e out.y4m ] && echo made )\"\n"
                     << "done >statuses.txt";
                ASSERT_EQ(script(body.str()), 0);
                // No output is made: the run ends before its first frame.
                const std::string expected = std::to_string(128 + sig.number) + " ";
                std::istringstream statuses(read("statuses.txt"));
                std::string status;
                int seen = 0;
                while (std::getline(statuses, status)) {
                    ++seen;
                    // 137: killed by the bound, the signal lost.
                    EXPECT_EQ(status, expected)
                        << end.name << ", SIG" << sig.name << " after " << moment << " s";
                }
                EXPECT_EQ(seen, TRIES);
                runs += seen;
            }
    EXPECT_EQ(runs, 2 * 5 * 6 * TRIES);
}

}  // namespace
