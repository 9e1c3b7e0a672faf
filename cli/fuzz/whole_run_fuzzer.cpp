// libFuzzer entry point: a whole one-thread run of the tool, in memory. The first four bytes
// choose the settings, the frame limit and the room on the output; the rest is the stream.
// The exit status and the messages must agree: a success says nothing but a note, a failure
// says why, and the output holds the header and exactly the frames the run counts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/io/byte_stream.h"
#include "cli/run/filter_run.h"
#include "cli/y4m/y4m_reader.h"

namespace {

constexpr size_t MAX_FRAME_BYTES = size_t(1) << 20;  // larger pictures only slow the search

// Aborts with the broken rule named, so that a finding reads at once.
#define require(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "broken: %s\n", #condition), std::abort()))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4)
        return 0;
    const uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
    std::vector<uint8_t> stream(data + 4, data + size);
    {
        cli::MemoryInput peek(stream);
        cli::Y4mReader reader(peek);
        if (reader.read_header() && reader.header().format.frame_bytes() > MAX_FRAME_BYTES)
            return 0;
    }

    cli::Options options;
    cli::Settings &s = options.settings;
    s.taps = 3 + 2 * (a & 7) % 14;
    s.motion = (a >> 3) & 1 ? 0 : b;
    s.simd = (a >> 4) & 1;
    s.next_frame = s.motion > 0 && ((a >> 5) & 1);
    s.max = s.next_frame && ((a >> 6) & 1);
    s.show_motion = s.motion > 0 && ((a >> 7) & 1);
    s.top = c & 15;
    s.bottom = c >> 4;
    s.threads = 1;
    options.frames = (d & 7) ? (d & 7) : -1;
    const size_t room = (d >> 3) ? (size_t)(d >> 3) * 97 : SIZE_MAX;

    cli::MemoryInput input(stream, 1 + size % 1021);
    cli::MemoryOutput output(room);
    cli::Progress quiet(nullptr, false);
    cli::RunResult result = cli::filter_stream(
        options, "in", input, [&](std::string &) -> cli::OutputStream * { return &output; }, quiet);

    // One commit per frame written, and one more where finish() ended a complete stream.
    require(output.commits() == result.frames_written + (result.status == cli::STATUS_DONE));
    require(options.frames < 0 || result.frames_written <= options.frames);
    for (const std::string &message : result.messages)
        require(!message.empty() && message.find('\n') == std::string::npos);
    if (result.status == cli::STATUS_DONE) {
        // Only the note on margins that cover the picture may come with a success.
        require(result.messages.size() <= 1);
        if (!result.messages.empty())
            require(result.messages[0].find("no row is filtered") != std::string::npos);
    } else {
        require(!result.messages.empty());
        require(result.status == cli::STATUS_BAD_INPUT || result.status == cli::STATUS_OUTPUT ||
                result.status == cli::STATUS_FILTER);
        const std::string &why = result.messages.back();
        if (result.status == cli::STATUS_BAD_INPUT)
            require(why.compare(0, 4, "in: ") == 0);
    }
    return 0;
}
