#include "cli/command/commands.h"

#include <cctype>
#include <memory>
#include <new>

#include "cli/preview/demo_clip.h"
#include "cli/io/descriptors.h"
#include "cli/io/file_streams.h"
#include "cli/io/interrupt.h"
#include "cli/command/message_text.h"

namespace cli {

namespace {

RunResult failure(int status, const std::string &message) {
    RunResult result;
    result.status = status;
    result.messages.push_back(message);
    return result;
}

// Refuses, before anything is read or written, to write the output or the preview over
// the input, or the preview over the output, whatever names reach the same file or pipe
// (/dev/stdout reaches the pipe on standard output).
bool check_files(const Options &options, const FdInput &input, std::string &error) {
    const FileKey in = key_of_descriptor(input.fd());
    const FileKey out =
        options.output == "-" ? key_of_descriptor(1) : key_of_path(options.output);
    const std::string in_text =
        options.input == "-"
            ? (in.pipe ? "the pipe on standard input" : "the file on standard input")
            : (in.pipe ? "the input's pipe" : "the input file");
    // What writing into `key` would do: a file is lost; a pipe carries it on in its stream.
    auto harm = [](const FileKey &key) {
        return key.pipe ? "; what is written would go into its stream"
                        : "; it would be overwritten";
    };
    if (same_file(in, out)) {
        error = "the output " + output_name(options.output) + " is " + in_text + harm(in);
        return false;
    }
    if (options.preview_frame >= 0) {
        const FileKey preview = key_of_path(options.preview_file);
        const bool is_in = same_file(preview, in);
        if (is_in || same_file(preview, out)) {
            error = "the preview " + escaped_name(options.preview_file) + " is " +
                    (is_in ? in_text : out.pipe ? "the output's pipe" : "the output file") +
                    harm(is_in ? in : out);
            return false;
        }
    }
    // Names that cannot be made are refused now, not after the frames they would hold.
    if (options.output == "-") {
        if (!standard_stream_open(1)) {
            error = "cannot write standard output: it is closed";
            return false;
        }
    } else if (!check_output_name(options.output, "", error)) {
        return false;
    }
    return options.preview_frame < 0 ||
           check_output_name(options.preview_file, "the preview ", error);
}

// The kind of video a file name's extension promises, for names that promise something
// other than the YUV4MPEG2 the tool writes; "" otherwise.
std::string container_named(const std::string &path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos)
        return "";
    std::string extension = path.substr(dot + 1);
    for (char &c : extension)
        c = (char)std::tolower((unsigned char)c);
    const struct {
        const char *extension, *kind;
    } kinds[] = {
        {"mkv", "Matroska"}, {"webm", "WebM"},       {"mp4", "MP4"},
        {"m4v", "MP4"},      {"mov", "QuickTime"},   {"avi", "AVI"},
        {"ts", "MPEG-TS"},   {"m2ts", "MPEG-TS"},    {"mts", "MPEG-TS"},
        {"mpg", "MPEG"},     {"mpeg", "MPEG"},       {"wmv", "Windows Media"},
        {"flv", "Flash video"}, {"264", "H.264"},    {"h264", "H.264"},
        {"265", "H.265"},    {"hevc", "H.265"},
    };
    for (const auto &kind : kinds)
        if (extension == kind.extension)
            return kind.kind;
    return "";
}

}  // namespace

RunResult filter_files(const Options &options, Progress &progress) {
    std::string error;
    // "-" is standard output everywhere else on the command line; a picture there would
    // land in the video stream or on the terminal.
    if (options.preview_frame >= 0 && options.preview_file == "-")
        return failure(STATUS_USAGE, "--preview " + std::to_string(options.preview_frame) +
                                         ":-: the preview is written to a file, never to "
                                         "standard output; give a file name (./- for a file "
                                         "named -)");
    std::unique_ptr<FdInput> input = open_input(options.input, error);
    // Opening a FIFO waits for its writer, and a signal may end that wait.
    if (!input && interrupt_signal())
        return failure(STATUS_INTERRUPTED, interrupt_text());
    if (!input)
        return failure(STATUS_BAD_INPUT, error);
    if (!check_files(options, *input, error))
        return failure(STATUS_OUTPUT, error);
    std::unique_ptr<OutputStream> output;
    auto opener = [&](std::string &why) -> OutputStream * {
        output = open_output(options.output, why);
        return output.get();
    };
    progress.set_input_bytes(regular_file_bytes(input->fd()));
    RunResult result;
    const std::string container = container_named(options.output);
    try {
        result = filter_stream(options, input_name(options.input), *input, opener, progress);
    } catch (const std::bad_alloc &) {
        // Told as the threaded run tells it, with the frame that could not be made; the
        // output is then abandoned below like any failed one, and says what it holds.
        result = RunResult();
        result.status = STATUS_FILTER;
        result.frames_written = output ? output->commits() : 0;
        result.messages.push_back(
            (output ? "frame " + std::to_string(output->commits()) + ": " : std::string()) +
            "out of memory");
    }
    if (interrupt_signal()) {
        result.status = STATUS_INTERRUPTED;
        result.messages = {interrupt_text()};
    }
    if (!container.empty() && result.status == STATUS_DONE)
        result.messages.push_back(
            "note: " + output_name(options.output) + " holds a YUV4MPEG2 stream, not " +
            container + ", whatever its name says; to encode it, pipe into FFmpeg: vantrel " +
            "INPUT - | ffmpeg -i - " + output_name(options.output));
    if (output && result.status != STATUS_DONE) {
        // Where the stream's failure already counts the frames kept, the note would repeat it.
        std::string note = output->abandon();
        if (!note.empty() && !(result.status == STATUS_BAD_INPUT && result.frames_written > 0))
            result.messages.push_back(note);
    }
    return result;
}

std::string demo_file(const std::string &dir, const std::string &name) {
#if defined(_WIN32)
    // The separator the user's folder name uses, so that no printed path mixes the two.
    const char separator = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos
                               ? '/' : '\\';
#else
    const char separator = '/';
#endif
    if (!dir.empty() && (dir.back() == separator || dir.back() == '/'))
        return dir + name;
    return dir + separator + name;
}

RunResult run_demo(const Options &options, Progress &progress) {
    std::string error;
    const std::string dir = options.demo_dir;
    if (!make_directory(dir, error))
        return failure(STATUS_OUTPUT, error);
    Options run = options;
    run.input = demo_file(dir, "input.y4m");
    run.output = demo_file(dir, "output.y4m");
    run.preview_frame = DEMO_FRAMES / 2;
    run.preview_file = demo_file(dir, "before_after.png");

    std::unique_ptr<OutputStream> clip = open_file_output(run.input, error);
    if (!clip || !write_demo_clip(*clip, error)) {
        if (interrupt_signal())
            return failure(STATUS_INTERRUPTED, interrupt_text());
        return failure(STATUS_OUTPUT, clip ? escaped_name(run.input) + ": " + error : error);
    }
    clip.reset();
    return filter_files(run, progress);
}

}  // namespace cli
