// libFuzzer entry point: the same input run on one thread and on several (2 to 8, every
// picture shared however small, the reader and the writer on threads of their own), in
// memory. The runs must end alike: status, messages, frames written and every output byte.
#include <string>

#include "tests/fuzz/fuzz_options.h"
#include "cli/run/filter_run.h"

namespace {

struct Outcome {
    cli::RunResult result;
    std::vector<uint8_t> bytes;
};

Outcome run_with(const fuzzing::FuzzRun &run, int threads, size_t chunk) {
    cli::Options options = run.options;
    options.settings.threads = threads;
    options.pixels_per_thread = 1;
    cli::MemoryInput input(run.stream, chunk);
    cli::MemoryOutput output(run.room);
    cli::Progress quiet(nullptr, false);
    Outcome outcome;
    outcome.result = cli::filter_stream(
        options, "in", input, [&](std::string &) -> cli::OutputStream * { return &output; }, quiet);
    outcome.bytes = output.bytes();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::FuzzRun run;
    if (!fuzzing::decode_run(data, size, run))
        return 0;
    const size_t chunk = 1 + size % 1021;
    const Outcome one = run_with(run, 1, chunk);
    const Outcome many = run_with(run, 2 + (int)(size % 7), chunk);
    require(many.result.status == one.result.status);
    require(many.result.messages == one.result.messages);
    require(many.result.frames_written == one.result.frames_written);
    require(many.bytes == one.bytes);
    return 0;
}
