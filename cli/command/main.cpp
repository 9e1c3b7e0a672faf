// vantrel: the anti-combing filter for YUV4MPEG2 streams on files and pipes.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

#include "base/simd_level.h"
#include "base/sse_probe.h"
#include "base/version.h"
#include "cli/command/commands.h"
#include "cli/convert/row_kernels.h"
#include "cli/io/interrupt.h"

namespace {

#if defined(__x86_64__) || defined(_M_X64)
const char ARCHITECTURE[] = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
const char ARCHITECTURE[] = "x86";
#elif defined(__aarch64__)
const char ARCHITECTURE[] = "arm64";
#else
const char ARCHITECTURE[] = "unknown architecture";
#endif

// "vantrel 1.3.1 (x86-64, kernels: avx2, conversion: avx2)": the filter's kernels as the
// plug-in picks them when it starts (the SSE trial first, then the widest level), so that a
// user comparing speeds on two machines sees which code ran.
std::string version_line() {
    int level = sse_probe() ? simd_level_detect() : SIMD_LEVEL_MMX;
    if (level < SIMD_LEVEL_MMX)
        level = SIMD_LEVEL_MMX;
    return std::string("vantrel ") + VANTREL_VERSION + " (" + ARCHITECTURE +
           ", kernels: " + simd_level_name(level) + ", conversion: " + cli::row_kernels().name +
           ")";
}

}  // namespace

int main(int argc, char **argv) {
#if !defined(_WIN32)
    // A reader that goes away is reported as a broken pipe, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    cli::Options options;
    std::string error;
    if (args.empty()) {
        std::fputs(cli::usage_text().c_str(), stderr);
        return cli::STATUS_USAGE;
    }
    if (!cli::parse_options(args, options, error)) {
        std::fprintf(stderr, "vantrel: %s\n", error.c_str());
        return cli::STATUS_USAGE;
    }
    if (options.help) {
        std::fputs(cli::usage_text().c_str(), stdout);
        return cli::STATUS_DONE;
    }
    if (options.version) {
        std::printf("%s\n", version_line().c_str());
        return cli::STATUS_DONE;
    }

    cli::catch_interrupts();
    cli::Progress progress(stderr, !options.quiet && isatty(2));
    cli::RunResult result;
    try {
        result = options.demo_dir.empty() ? cli::filter_files(options, progress)
                                          : cli::run_demo(options, progress);
    } catch (const std::bad_alloc &) {
        result.status = cli::STATUS_FILTER;
        result.messages.push_back("out of memory");
    }
    for (const std::string &message : result.messages)
        std::fprintf(stderr, "vantrel: %s\n", message.c_str());
    if (!options.quiet && result.status == cli::STATUS_DONE)
        cli::print_summary(stderr, result.frames_written, progress.seconds());
    if (!options.demo_dir.empty() && result.status == cli::STATUS_DONE && !options.quiet)
        std::fprintf(stderr, "vantrel: wrote %s/input.y4m, %s/output.y4m and %s/before_after.png\n",
                     options.demo_dir.c_str(), options.demo_dir.c_str(), options.demo_dir.c_str());
    if (result.status == cli::STATUS_INTERRUPTED)
        cli::die_of_interrupt();
    return result.status;
}
