// The frames in order through the tool's filter. Frame n is filtered in bands; each band
// makes the rows it reads from the stream's samples of frames n - 1 to n + 1 and converts
// its result back while both are still in the cache. Frame n + 1 is in (or known not to
// exist) before frame n is planned, since its picture may depend on it. The bands run on a
// scheduler with no barrier between frames: while this thread reads frame n + 1, plans
// frame n and writes frame n - 1, the other threads go on with the bands of frames n - 1
// and n.
#pragma once

#include <memory>
#include <vector>

#include "bands/band_scheduler.h"
#include "cli/command/options.h"
#include "cli/convert/frame_converter.h"
#include "cli/convert/yc_picture.h"
#include "cli/run/band_memory.h"
#include "cli/run/frame_ring.h"
#include "cli/run/frame_selection.h"
#include "cli/run/run_budget.h"
#include "cli/run/run_result.h"
#include "cli/run/stream_stages.h"
#include "cli/run/tool_filter.h"

namespace cli {

class FramePipeline {
  public:
    // Frame 0 is in the ring. `converters` are the frames' and the fields'. Throws
    // std::bad_alloc when the threads' memory cannot be had.
    FramePipeline(const Options &options, const FrameSelection &selection,
                  const PictureFormat &format, const FrameConverter converters[2],
                  const RunBudget &budget, FrameRing &ring, ToolFilter &filter,
                  FrameReader &reader, FrameWriter &writer, RunState &state, bool input_is_file);

    // Every frame to the stream's end, or to the failure that stops the run (in `state`).
    void run();

  private:
    // What the bands of one frame work from and into.
    struct FrameWork {
        int n = 0;
        SlicePlan plan;
        const FrameConverter *converter = nullptr;  // the frame's own
        const uint8_t *samples = nullptr;
        struct Neighbour {
            const uint8_t *samples;  // null: the map job has no other frame
            const FrameConverter *converter;
        } neighbours[2] = {};
        bool keep_read = false;
        RawFrame out;
        YcPicture *after = nullptr;  // the preview's filtered picture, if it is this frame
    };

    void frames();
    // Frame `have_` into the ring; false at the end or on a failure.
    bool take();
    void classify(int n);
    const FrameConverter *converter_of(int n) const;
    // Frame n's plan and what its bands read, into `w`; false when the core refuses it.
    bool plan(int n, FrameWork &w);
    // Band b of the frame given to the bands j-th, on thread `thread`.
    void run_band(int j, int b, int thread);
    // Waits for the bands of the frame given j-th and puts it; false when writing failed.
    bool finish(int j);
    // Waits for the frame given last, if it is not yet put.
    bool flush();
    // Frame n, filtered into `out` or passing through: the preview, then the writer (or
    // held back). False when writing failed.
    bool put(int n, RawFrame &out, bool filtered);
    void preview(int n, bool filtered);

    const Options &options_;
    const FrameSelection &selection_;
    const PictureFormat &format_;
    const FrameConverter *converters_;
    const std::vector<int> &bands_;
    const int threads_;
    FrameRing &ring_;
    ToolFilter &filter_;
    FrameReader &reader_;
    FrameWriter &writer_;
    RunState &state_;
    const bool input_is_file_;  // a regular file, whose reads do not stall

    std::vector<std::unique_ptr<BandMemory>> memory_;  // per thread
    BandScheduler *scheduler_ = nullptr;               // while run() runs
    FrameClass classes_[FrameRing::SLOTS] = {};        // per ring slot
    int have_ = 1;    // frames [0, have_) are in
    int total_ = -1;  // the stream's length, once known
    FrameWork work_[2];  // the frames given to the bands, by their count so far
    int given_ = 0;      // frames given to the bands so far
    int pending_ = -1;   // the one given last, while not yet put
    HeldFrames held_;
    YcPicture after_;  // the preview's filtered picture, while its frame is on its way
};

}  // namespace cli
