// How a run ends: the tool's exit statuses and what a run reports.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Exit statuses of the tool.
enum : int {
    STATUS_DONE = 0,
    STATUS_BAD_INPUT = 1,    // unreadable, malformed or truncated input
    STATUS_USAGE = 2,        // bad command line
    STATUS_OUTPUT = 3,       // the output or the preview could not be written
    STATUS_FILTER = 4,       // the plug-in refused a frame, or memory ran out
    // Stopped by a signal: the tool then dies of that signal (exit status 128 + signal).
    STATUS_INTERRUPTED = -1,
};

struct RunResult {
    int status = STATUS_DONE;
    std::vector<std::string> messages;  // one line each, for stderr
    int frames_written = 0;
    // How the run shared its frames, once the first frame is read: the threads the bands ran
    // on (the caller's included) and the bands of each frame. Read by the tests, which must
    // know that a run they call threaded really split.
    int threads = 0;
    int bands = 0;
};

// Adds `message`; the first failure decides the status.
inline void fail(RunResult &result, int status, const std::string &message) {
    if (result.status == STATUS_DONE)
        result.status = status;
    result.messages.push_back(message);
}

// Where a run's frames have got to, for its messages.
struct RunState {
    explicit RunState(RunResult &run_result) : result(run_result) {}

    // The first failure stops the run; later ones are not reported.
    void stop(int status, const std::string &message) {
        if (stopped)
            return;
        stopped = true;
        fail(result, status, message);
    }

    RunResult &result;
    std::string read_error;       // the error that ended the stream, if any
    bool stopped = false;         // a failure stopped the run before the stream's end
    int current = 0;              // the frame being filtered, counted from the first read
    bool preview_written = false;
    long long frames_seen = 0;    // frames of the stream read, once it has ended
};

}  // namespace cli
