// A filter process: one instance of the plug-in, with its own copy of the plug-in's
// process-wide state, filtering runs of consecutive frames that the main process sends it.
//
// Exactness across runs: a run's first frame s must see what it saw in one sequential run.
// Frame s - 1 and, at the run's end, frame e are offered as neighbours exactly as the
// sequential run offers them. With the next-frame setting the map of frame s was computed
// while frame s - 1 was filtered (against its next frame), so the instance first filters
// frame s - 1 and throws that picture away: its map store then holds what the sequential
// run's store held. Without that setting every frame computes its own map afresh.
//
// The conversation over the two pipes, all in this machine's byte order:
//   in:  RunJob, then the frames [input_first, input_end) of the stream as read;
//   out: per frame of the run in order, FrameDone, then (when OK) the output frame, then
//        (for the preview frame) its input and output pictures in YC48.
// A process reads a whole run before it writes anything, and the main process sends a run
// only to a process that has delivered all of its last one, so neither side can wait on
// the other in a circle.
#pragma once

#include <cstdint>

#include "cli/command/options.h"
#include "cli/y4m/y4m_format.h"

namespace cli {

struct RunJob {
    int32_t first;        // frames [first, end) are filtered
    int32_t end;
    int32_t input_first;  // frames [input_first, input_end) follow the job
    int32_t input_end;
};

struct FrameDone {
    enum : int32_t { OK = 0, REFUSED = 1, OUT_OF_MEMORY = 2 };
    int32_t frame;
    int32_t outcome;
    int32_t preview;  // 1: the frame's pictures follow its output
};

// The frames a run needs: its own, the one before (twice before with the next-frame
// setting, for the frame filtered first), and with that setting the one after, if the
// stream has it (`stream_end`: frames known to exist, or more).
RunJob run_job(int first, int end, int stream_end, bool next_frame);

// The body of a filter process: reads jobs from `job_fd` until it is closed, answers on
// `done_fd`, then ends the process. Never returns.
[[noreturn]] void run_worker(int job_fd, int done_fd, const PictureFormat &format,
                             const Settings &settings, long long preview_frame);

}  // namespace cli
