// libFuzzer entry point: a whole one-thread run of the tool, in memory. The first four bytes
// choose the settings, the frame limit and the room on the output; the rest is the stream.
// The exit status and the messages must agree: a success says nothing but a note, a failure
// says why, and the output holds the header and exactly the frames the run counts.
#include <string>

#include "tests/fuzz/fuzz_options.h"
#include "cli/run/filter_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::FuzzRun run;
    if (!fuzzing::decode_run(data, size, run))
        return 0;
    const cli::Options &options = run.options;
    const std::vector<uint8_t> &stream = run.stream;
    const size_t room = run.room;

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
        // A bad input names itself, after the note on margins if there is one; only a hint
        // on what the bytes may be follows it.
        if (result.status == cli::STATUS_BAD_INPUT) {
            size_t i = 0;
            if (result.messages[i].compare(0, 6, "--top ") == 0)
                ++i;
            require(i < result.messages.size() && result.messages[i].compare(0, 4, "in: ") == 0);
            while (++i < result.messages.size())
                require(result.messages[i].compare(0, 6, "hint: ") == 0);
        }
    }
    return 0;
}
