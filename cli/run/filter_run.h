// One run of the filter over a stream: header, frames through the filter core in order,
// output and preview. The core is driven through its band interface (core/
// frame_slices.h) by the tool's own host record, on a pool of threads; the pictures are
// those the plug-in gives in the editor, byte for byte.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/io/byte_stream.h"
#include "cli/command/options.h"
#include "cli/run/progress.h"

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

// Opens the output once the input's header has proved good, so that a bad input leaves an
// existing output file alone. Returns null with `error` on failure; the stream stays the
// caller's.
using OutputOpener = std::function<OutputStream *(std::string &error)>;

struct RunResult {
    int status = STATUS_DONE;
    std::vector<std::string> messages;  // one line each, for stderr
    int frames_written = 0;
};

// The threads a run uses: `threads`, or for 0 as many as the cores this process may use.
int resolved_threads(int threads);

// Filters `input` into the opened output. `input_name` names the input in messages.
RunResult filter_stream(const Options &options, const std::string &input_name, InputStream &input,
                        const OutputOpener &open_output, Progress &progress);

}  // namespace cli
