// libFuzzer entry point: a whole run of the tool from an input file into a real output file
// (new, or replacing one), on one to three threads, checked against the same run in memory.
// A complete run leaves exactly the memory run's bytes; a failed one leaves a prefix of them
// that ends on a whole frame, or no file (or the old one untouched) when no frame was
// written; no temporary name is ever left in the folder.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/command/commands.h"
#include "tests/fuzz/fuzz_options.h"
#include "cli/run/filter_run.h"

namespace {

// The run's folder; a plain array, so that it outlives the clean-up at exit.
char folder_path[] = "/tmp/vantrel-fuzz-XXXXXX";

std::string folder() {
    static const bool made = [] {
        require(mkdtemp(folder_path) != nullptr);
        std::atexit([] {
            for (const char *name : {"/in.y4m", "/out.y4m", ""})
                std::remove((std::string(folder_path) + name).c_str());
        });
        return true;
    }();
    (void)made;
    return folder_path;
}

std::string contents(const std::string &path, bool &exists) {
    std::ifstream in(path, std::ios::binary);
    exists = (bool)in;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool temporary_left() {
    bool left = false;
    if (DIR *dir = opendir(folder().c_str())) {
        while (dirent *entry = readdir(dir))
            left = left || std::string(entry->d_name).find(".vantrel-") != std::string::npos;
        closedir(dir);
    }
    return left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::FuzzRun run;
    if (!fuzzing::decode_run(data, size, run))
        return 0;
    const std::string in = folder() + "/in.y4m", out = folder() + "/out.y4m";
    const bool replace = size & 1;
    {
        std::ofstream file(in, std::ios::binary);
        file.write((const char *)run.stream.data(), (std::streamsize)run.stream.size());
    }
    unlink(out.c_str());
    if (replace)
        std::ofstream(out, std::ios::binary) << "keep me";

    cli::Options options = run.options;
    options.settings.threads = 1 + (int)(size % 3);
    options.pixels_per_thread = 1;
    options.input = in;
    options.output = out;
    cli::Progress quiet(nullptr, false);
    const cli::RunResult to_file = cli::filter_files(options, quiet);

    cli::Options memory_options = run.options;
    cli::MemoryInput input(run.stream);
    cli::MemoryOutput memory;
    const cli::RunResult in_memory = cli::filter_stream(
        memory_options, "in", input, [&](std::string &) -> cli::OutputStream * { return &memory; },
        quiet);

    bool exists = false;
    const std::string file = contents(out, exists);
    const std::string expected(memory.bytes().begin(), memory.bytes().end());
    require(!temporary_left());
    require(to_file.status == in_memory.status);
    require(to_file.frames_written == in_memory.frames_written);
    if (to_file.status == cli::STATUS_DONE) {
        require(exists && file == expected);
    } else if (to_file.frames_written == 0) {
        require(replace ? file == "keep me" : !exists);
    } else {
        require(exists && file.size() <= expected.size() && expected.compare(0, file.size(), file) == 0);
        // The memory run's next frame (or its end) starts where the file ends.
        require(file.size() == expected.size() || expected.compare(file.size(), 5, "FRAME") == 0);
    }
    return 0;
}
