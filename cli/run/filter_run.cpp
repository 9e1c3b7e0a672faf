#include "cli/run/filter_run.h"

#include <algorithm>
#include <new>

#include "cli/command/message_text.h"
#include "cli/convert/frame_converter.h"
#include "cli/io/interrupt.h"
#include "cli/run/frame_pipeline.h"
#include "cli/run/frame_ring.h"
#include "cli/run/frame_selection.h"
#include "cli/run/memory_limit.h"
#include "cli/run/run_budget.h"
#include "cli/run/stream_stages.h"
#include "cli/run/tool_filter.h"
#include "cli/y4m/stream_hints.h"
#include "cli/y4m/y4m_reader.h"
#include "cli/y4m/y4m_writer.h"

namespace cli {

namespace {

// False, with the failure and a hint at what the input may be instead, for a bad header.
bool read_header(const Options &options, const std::string &input_name, Y4mReader &reader,
                 RunResult &result) {
    if (reader.read_header())
        return true;
    fail(result, STATUS_BAD_INPUT, input_name + ": " + reader.error());
    const std::string hint =
        reader.input_failed() ? std::string() : stream_hint(reader.start(), options.input == "-");
    if (!hint.empty())
        result.messages.push_back(hint);
    return false;
}

// What the progress line counts, where the input is a file: the frames the run writes. False
// for a preview past the file's end, which is refused before any output is made or filtered.
bool count_frames(const Options &options, const StreamHeader &header, Progress &progress,
                  bool &input_is_file, RunResult &result) {
    const FileFrames in_file = progress.set_layout(header.line.size(), header.format.frame_bytes());
    input_is_file = in_file.frames >= 0;
    if (options.preview_frame >= 0 && in_file.frames >= 0 && options.preview_frame >= in_file.frames) {
        fail(result, STATUS_OUTPUT,
             "no preview written: frame " + std::to_string(options.preview_frame) +
                 " is past the end of the stream (" + (in_file.exact ? "" : "at most ") +
                 count_text(in_file.frames, "frame") + ")");
        return false;
    }
    FileFrames to_write = in_file;
    if (in_file.frames >= 0) {
        if (options.range_first >= 0)
            to_write.frames = std::min(in_file.frames, options.range_last + 1) - options.range_first;
        else
            to_write.frames -= options.context_before + options.context_after;
        to_write.frames = std::max(0LL, to_write.frames);
        progress.set_total(to_write);
    }
    return true;
}

// The frames after the header. The first one read proves the stream good; then the run's
// memory is checked as a whole, its threads chosen and the frames filtered.
void run_frames(const Options &options, const FrameSelection &selection, Y4mReader &y4m,
                Y4mWriter &writer, Progress &progress, bool input_is_file, RunState &state) {
    const PictureFormat &format = y4m.header().format;
    FrameReader reader(y4m, selection.read_limit(), selection.skipped());
    FrameRing ring(format);
    switch (reader.next(ring.slot(0))) {
    case Y4mReader::FRAME:
        break;
    case Y4mReader::END:
        state.frames_seen = y4m.frames_read();
        return;
    case Y4mReader::ERROR:
        state.read_error = reader.error();
        return;
    }
    PictureFormat frames_format = format, fields_format = format;
    frames_format.interlaced = false;
    fields_format.interlaced = true;
    const FrameConverter converters[2] = {FrameConverter(frames_format),
                                          FrameConverter(fields_format)};
    const MemoryRoom room = memory_room();
    const RunBudget budget =
        run_budget(format, converters, std::min(resolved_threads(options.settings.threads), MAX_THREADS),
                   options.pixels_per_thread, options.preview_frame >= 0, options.context_after,
                   room);
    if (!budget.fits) {
        state.stop(STATUS_FILTER, "frame 0: out of memory: the run needs " + mebibytes(budget.need) +
                                      " more than " + room.what + " leaves");
        return;
    }
    state.result.threads = budget.threads;
    state.result.bands = (int)budget.bands.size() - 1;
    ToolFilter filter(options.settings, ring);
    FrameWriter frames_out(writer, progress);
    FramePipeline pipeline(options, selection, format, converters, budget, ring, filter, reader,
                           frames_out, state, input_is_file);
    // Reading and writing on threads of their own, so that this thread never holds up the
    // next frame's bands in a read (measured on two cores: 14% faster than reading here).
    // Without a wake descriptor only the thread a signal lands on hears of it: reads and
    // writes then stay on this one, where the signal breaks them off.
    if (budget.threads > 1 && waits_can_be_woken()) {
        reader.start_thread();
        frames_out.start_thread();
    }
    try {
        pipeline.run();
    } catch (const std::bad_alloc &) {
        state.stop(STATUS_FILTER,
                   "frame " + std::to_string(selection.skipped() + state.current) + ": out of memory");
    }
    // Every frame before a failure is written, unless writing is what failed.
    if (!state.stopped || state.result.status != STATUS_OUTPUT) {
        if (!frames_out.drain())
            state.stop(STATUS_OUTPUT, frames_out.error());
    }
    state.result.frames_written = frames_out.written();
    reader.stop();
    state.frames_seen = y4m.frames_read();
}

// The failures only the run's end shows.
void close_run(const Options &options, const std::string &input_name, Y4mWriter &writer,
               const RunState &state, RunResult &result) {
    if (!state.read_error.empty() && !state.stopped)
        fail(result, STATUS_BAD_INPUT,
             input_name + ": " + state.read_error + frames_before_note(result.frames_written));
    // Refused before the stream is finished: finishing puts an output file in place, and a
    // run that writes no frame must leave an existing file as it was.
    if (result.status == STATUS_DONE && result.frames_written == 0) {
        std::string why;
        if (options.range_first >= 0)
            why = ", and --range starts at frame " + std::to_string(options.range_first);
        else if (options.context_before > 0 || options.context_after > 0)
            why = ", all of them --context";
        fail(result, STATUS_BAD_INPUT,
             input_name + ": no frame to write: the stream has " +
                 count_text(state.frames_seen, "frame") + why);
    }
    // Only a complete stream is finished; a failed one is left to its owner to abandon.
    if (result.status == STATUS_DONE && !writer.finish())
        fail(result, STATUS_OUTPUT, writer.error());
    if (options.preview_frame >= 0 && !state.preview_written && result.status == STATUS_DONE)
        fail(result, STATUS_OUTPUT,
             "no preview written: frame " + std::to_string(options.preview_frame) +
                 (options.preview_frame >= state.frames_seen
                      ? " is past the end of the stream (" +
                            count_text(state.frames_seen, "frame") + ")"
                      : " is --context, not written"));
}

}  // namespace

RunResult filter_stream(const Options &options, const std::string &input_name, InputStream &input,
                        const OutputOpener &open_output, Progress &progress) {
    RunResult result;
    Y4mReader reader(input);
    bool input_is_file = false;
    if (!read_header(options, input_name, reader, result) ||
        !count_frames(options, reader.header(), progress, input_is_file, result))
        return result;
    const std::string margins = margins_note(options.settings, reader.header().format.height);
    if (!margins.empty())
        result.messages.push_back(margins);  // said, but no failure

    std::string error;
    OutputStream *output = open_output(error);
    if (!output) {
        fail(result, STATUS_OUTPUT, error);
        return result;
    }
    Y4mWriter writer(*output);
    StreamHeader filtered = reader.header();
    filtered.line = output_header_line(filtered);
    if (!writer.write_header(filtered)) {
        fail(result, STATUS_OUTPUT, writer.error());
        return result;
    }

    const FrameSelection selection(options, reader.header().format, reader.header().interlace);
    RunState state(result);
    try {
        run_frames(options, selection, reader, writer, progress, input_is_file, state);
    } catch (const std::bad_alloc &) {
        state.stop(STATUS_FILTER,
                   "frame " + std::to_string(selection.skipped() + state.current) + ": out of memory");
    }
    progress.finish(result.frames_written);
    close_run(options, input_name, writer, state, result);
    return result;
}

}  // namespace cli
