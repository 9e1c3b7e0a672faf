#include "cli/run/filter_run.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "base/settings.h"
#include "cli/convert/frame_converter.h"
#include "cli/command/message_text.h"
#include "cli/run/parallel_run.h"
#include "cli/preview/png_preview.h"
#include "cli/y4m/stream_cache.h"
#include "cli/y4m/stream_hints.h"
#include "cli/y4m/y4m_reader.h"
#include "cli/y4m/y4m_writer.h"

namespace cli {

// Set before init, as the editor restores saved settings before it starts a filter.
void apply_settings(hostsim::HostSimulator &host, const Settings &s) {
    host.set_track(TRACK_TAP, (s.taps - 3) / 2, false);
    host.set_track(TRACK_TOP, s.top, false);
    host.set_track(TRACK_BOTTOM, s.bottom, false);
    host.set_track(TRACK_MOTION, s.motion, false);
    host.set_check(CHECK_SIMD, s.simd ? 1 : 0, false);
    host.set_check(CHECK_SHOW_MOTION, s.show_motion ? 1 : 0, false);
    host.set_check(CHECK_NEXT_FRAME, s.next_frame ? 1 : 0, false);
    host.set_check(CHECK_MAX, s.max ? 1 : 0, false);
    host.set_check(CHECK_MULTITHREAD, s.threads > 1 ? 1 : 0, false);
}

namespace {

void fail(RunResult &result, int status, const std::string &message) {
    if (result.status == STATUS_DONE)
        result.status = status;
    result.messages.push_back(message);
}

bool write_preview(const std::string &path, const hostsim::Image &before,
                   const FILTER_PROC_INFO &info, const PreviewLabels &labels, std::string &error) {
    hostsim::Image after(info.w, info.h, info.max_w);
    std::copy(info.ycp_edit, info.ycp_edit + after.pixels.size(), after.pixels.begin());
    return write_before_after_png(path, before, after, labels, error);
}

// One plug-in instance over the frames in order, in this process.
LoopEnd filter_frames(const Options &options, Y4mReader &reader, Y4mWriter &writer,
                      Progress &progress, RunResult &result) {
    LoopEnd end;
    const PictureFormat &format = reader.header().format;
    hostsim::HostSimulator host(GetFilterTable);
    if (!host.ok()) {
        fail(result, STATUS_FILTER, "cannot load the filter: " + host.error());
        end.stopped = true;
        return end;
    }
    apply_settings(host, options.settings);
    host.init();

    StreamCache cache(reader, format, options.frames);
    host.set_source(&cache);
    host.keep_scratch(true);
    host.share_input(true);
    FrameConverter converter(format);
    RawFrame out;
    std::string error;

    // Frame n + 1 is read before frame n is filtered, since the filter may compare with it.
    // A read error there ends the stream after frame n, which is still filtered and written.
    int n = 0;
    for (bool have = cache.load(0); have; have = cache.load(++n)) {
        cache.load(n + 1);
        if (!host.process(n)) {
            fail(result, STATUS_FILTER, "frame " + std::to_string(n) +
                                            ": the filter refused the frame (out of memory?)");
            end.stopped = true;
            break;
        }
        // The picture is read where the plug-in left it, until the next frame is processed.
        const FILTER_PROC_INFO &info = host.last_info();
        out.data.resize(format.frame_bytes());
        converter.from_yc48(info.ycp_edit, info.max_w, out.data.data());
        out.parameters = cache.parameters(n);
        if (!writer.write_frame(out, n)) {
            fail(result, STATUS_OUTPUT, writer.error());
            end.stopped = true;
            break;
        }
        ++result.frames_written;
        if (n == options.preview_frame &&
            !write_preview(options.preview_file, *cache.frame(n), info,
                           preview_labels(n, options.settings), error))
            fail(result, STATUS_OUTPUT, error);
        progress.update(result.frames_written);
    }
    if (cache.failed())
        end.read_error = cache.error();
    return end;
}

}  // namespace

int resolved_threads(int threads) {
    if (threads > 0)
        return threads;
#if defined(__linux__)
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(1, CPU_COUNT(&cpus));
#endif
    return (int)std::max(1u, std::thread::hardware_concurrency());
}

RunResult filter_stream(const Options &options, const std::string &input_name, InputStream &input,
                        const OutputOpener &open_output, Progress &progress) {
    RunResult result;
    Y4mReader reader(input);
    if (!reader.read_header()) {
        fail(result, STATUS_BAD_INPUT, input_name + ": " + reader.error());
        const std::string hint = reader.input_failed()
                                     ? std::string()
                                     : stream_hint(reader.start(), options.input == "-");
        if (!hint.empty())
            result.messages.push_back(hint);
        return result;
    }

    // A preview past the end of a file is refused before any output is made or filtered.
    const FileFrames in_file = progress.set_layout(reader.header().line.size(),
                                                   reader.header().format.frame_bytes());
    if (options.preview_frame >= 0 && in_file.frames >= 0 && options.preview_frame >= in_file.frames) {
        fail(result, STATUS_OUTPUT,
             "no preview written: frame " + std::to_string(options.preview_frame) +
                 " is past the end of the stream (" + (in_file.exact ? "" : "at most ") +
                 count_text(in_file.frames, "frame") + ")");
        return result;
    }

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

    LoopEnd end;
    const int threads = resolved_threads(options.settings.threads);
    if (threads > 1 && parallel_filtering_available())
        end = filter_frames_parallel(options, threads, reader, writer, progress, result);
    if (threads <= 1 || !end.started) {
        Options one = options;
        one.settings.threads = threads;
        end = filter_frames(one, reader, writer, progress, result);
    }
    progress.finish(result.frames_written);

    if (!end.read_error.empty() && !end.stopped)
        fail(result, STATUS_BAD_INPUT,
             input_name + ": " + end.read_error + frames_before_note(result.frames_written));
    // Only a complete stream is finished; a failed one is left to its owner to abandon.
    if (result.status == STATUS_DONE && !writer.finish())
        fail(result, STATUS_OUTPUT, writer.error());
    if (options.preview_frame >= result.frames_written && result.status == STATUS_DONE)
        fail(result, STATUS_OUTPUT,
             "no preview written: frame " + std::to_string(options.preview_frame) +
                 " is past the end of the stream (" + count_text(result.frames_written, "frame") +
                 ")");
    return result;
}

}  // namespace cli
