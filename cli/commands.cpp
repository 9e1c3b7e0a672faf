/*
 * Runs the tool on files or on the built-in demo. filter_files opens the input itself and hands
 * filter_stream a callback that opens the output only when called. run_demo writes the demo clip
 * into its directory, then runs filter_files on that clip with paths and a preview frame of its
 * own. Each failure before filtering returns a RunResult with a status and one message.
 */
#include "commands.h"

#include <memory>

#include "demo_clip.h"
#include "file_streams.h"

namespace cli {

RunResult filter_files(const Options &options, Progress &progress) {
    std::string error;
    // The input is opened first, and a failure returns STATUS_BAD_INPUT before any output is
    // created.
    std::unique_ptr<InputStream> input = open_input(options.input, error);
    if (!input) {
        RunResult result;
        result.status = STATUS_BAD_INPUT;
        result.messages.push_back(error);
        return result;
    }
    std::unique_ptr<OutputStream> output;
    // filter_stream decides when the output is opened by calling this callback; the stream is held
    // by the unique_ptr here and lives until filter_files returns.
    auto opener = [&](std::string &why) -> OutputStream * {
        output = open_output(options.output, options.input, why);
        return output.get();
    };
    return filter_stream(options, input_name(options.input), *input, opener, progress);
}

RunResult run_demo(const Options &options, Progress &progress) {
    RunResult result;
    std::string error;
    const std::string dir = options.demo_dir;
    if (!make_directory(dir, error)) {
        result.status = STATUS_OUTPUT;
        result.messages.push_back(error);
        return result;
    }
    // Works on a copy, so the caller's options are unchanged; the preview is of frame DEMO_FRAMES
    // / 2, and frames is reset to -1 so the whole clip is filtered.
    Options run = options;
    run.input = dir + "/input.y4m";
    run.output = dir + "/output.y4m";
    run.preview_frame = DEMO_FRAMES / 2;
    run.preview_file = dir + "/before_after.png";
    run.frames = -1;

    std::unique_ptr<OutputStream> clip = open_output(run.input, "-", error);
    if (!clip || !write_demo_clip(*clip, error)) {
        result.status = STATUS_OUTPUT;
        result.messages.push_back(clip ? run.input + ": " + error : error);
        return result;
    }
    // The clip's stream is destroyed here, before filter_files opens the same file again as input.
    clip.reset();
    return filter_files(run, progress);
}

}  // namespace cli
