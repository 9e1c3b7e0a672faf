// A stop signal ends any wait on a stream, however it lands: before the wait begins, or on
// another thread than the one that waits. Each case runs in a child process, since the
// signal stays recorded for the rest of the process.
#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "cli/io/byte_stream.h"
#include "cli/io/interrupt.h"

namespace {

// Reads from a pipe that nobody writes: only the signal can end it. Exit 0 when the read
// failed with the interruption's message.
void read_stalled_pipe_after(void (*deliver)()) {
    int ends[2];
    if (pipe(ends) != 0)
        std::_Exit(3);
    cli::catch_interrupts();
    deliver();
    cli::FdInput input(ends[0], true);
    char byte;
    long got = input.read_some(&byte, 1);
    std::_Exit(got == -1 && input.error() == "interrupted by SIGTERM" ? 0 : 1);
}

TEST(Interrupt, EndsAWaitOnAStalledStream) {
    // The signal arrives before the read is even called.
    EXPECT_EXIT(read_stalled_pipe_after([] { raise(SIGTERM); }), ::testing::ExitedWithCode(0),
                "");
    // The signal lands on another thread while this one is blocked (this thread blocks it).
    EXPECT_EXIT(read_stalled_pipe_after([] {
                    sigset_t term;
                    sigemptyset(&term);
                    sigaddset(&term, SIGTERM);
                    pthread_sigmask(SIG_BLOCK, &term, nullptr);
                    std::thread([term] {
                        // A new thread starts with its creator's mask.
                        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
                        usleep(50000);
                        kill(getpid(), SIGTERM);
                        pause();
                    }).detach();
                }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
