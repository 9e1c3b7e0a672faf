// Frame-parallel filtering: the main process reads the stream, sends runs of consecutive
// frames to filter processes over pipes (run_worker.h), and writes their output in order.
// Every frame sees what it sees in one sequential run, so the output is the same byte for
// byte for any number of processes.
//
// Processes rather than threads: the plug-in keeps process-wide state (its map store, its
// worker and lock), as the editor requires, so each instance needs its own copy. fork()
// gives every instance that copy from the plug-in already linked into this executable, with
// nothing to install beside it; the processes are forked before any thread exists.
// Pipes rather than shared memory: every process then works in a few buffers of its own
// that it reuses frame after frame. Memory that each process touches once per frame slot of
// a shared ring costs far more where first touches are dear (in a virtual machine, about a
// millisecond per megabyte), and the copies through the pipes are cheap beside the filter.
#pragma once

#include <string>

#include "cli/run/filter_run.h"
#include "cli/y4m/y4m_reader.h"
#include "cli/y4m/y4m_writer.h"

namespace cli {

// Whether this system can run filter processes.
bool parallel_filtering_available();

// How a frame loop ended, for the summary that follows it.
struct LoopEnd {
    bool started = true;     // false: nothing was done; run the frames sequentially
    bool stopped = false;    // a failure stopped the run before the stream's end
    std::string read_error;  // the input's error that ended the stream, if any
};

// Filters the rest of `reader`'s stream with `processes` filter processes into `writer`
// (both with their headers done), adding to `result`.
LoopEnd filter_frames_parallel(const Options &options, int processes, Y4mReader &reader,
                               Y4mWriter &writer, Progress &progress, RunResult &result);

}  // namespace cli
