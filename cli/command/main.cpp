// vantrel: the anti-combing filter for YUV4MPEG2 streams on files and pipes.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>

#include "cli/io/win/wide_text.h"
#else
#include <csignal>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif
#endif

#include "base/simd_level.h"
#include "base/version.h"
#include "core/kernel_tables.h"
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
// plug-in's start-up picks them (the SSE trial first, then the widest level), so that a
// user comparing speeds on two machines sees which code ran.
std::string version_line() {
    KernelTables tables;
    kernel_tables_init(&tables);
    const int level = tables.level;
    return std::string("vantrel ") + VANTREL_VERSION + " (" + ARCHITECTURE +
           ", kernels: " + simd_level_name(level) + ", conversion: " + cli::row_kernels().name +
           ")";
}

// Messages in UTF-8 (file names in any language): on Windows a console gets them through the
// wide API, a redirected stream as UTF-8 bytes.
void print_message(FILE *stream, const std::string &text) {
#if defined(_WIN32)
    cli::write_text(stream == stdout ? 1 : 2, text);
#else
    std::fputs(text.c_str(), stream);
#endif
}

bool progress_shown_on_stderr() {
#if defined(_WIN32)
    return cli::is_console(2);
#else
    return isatty(2);
#endif
}

int run_tool(const std::vector<std::string> &args) {
    cli::Options options;
    std::string error;
    if (args.empty()) {
        print_message(stderr, cli::usage_text());
        return cli::STATUS_USAGE;
    }
    if (!cli::parse_options(args, options, error)) {
        print_message(stderr, "vantrel: " + error + "\n");
        return cli::STATUS_USAGE;
    }
    if (options.help) {
        print_message(stdout, cli::usage_text());
        return cli::STATUS_DONE;
    }
    if (options.version) {
        print_message(stdout, version_line() + "\n");
        return cli::STATUS_DONE;
    }

    cli::catch_interrupts();
    cli::Progress progress(stderr, !options.quiet && progress_shown_on_stderr());
    cli::RunResult result;
    try {
        result = options.demo_dir.empty() ? cli::filter_files(options, progress)
                                          : cli::run_demo(options, progress);
    } catch (const std::bad_alloc &) {
        result.status = cli::STATUS_FILTER;
        result.messages.push_back("out of memory");
    }
    for (const std::string &message : result.messages)
        print_message(stderr, "vantrel: " + message + "\n");
    if (!options.quiet && result.status == cli::STATUS_DONE)
        cli::print_summary(stderr, result.frames_written, progress.seconds());
    if (!options.demo_dir.empty() && result.status == cli::STATUS_DONE && !options.quiet)
        print_message(stderr, "vantrel: wrote " + cli::demo_file(options.demo_dir, "input.y4m") +
                                  ", " + cli::demo_file(options.demo_dir, "output.y4m") + " and " +
                                  cli::demo_file(options.demo_dir, "before_after.png") + "\n");
    if (result.status == cli::STATUS_INTERRUPTED)
        cli::die_of_interrupt();
    return result.status;
}

}  // namespace

#if defined(_WIN32)
// The command line as UTF-16, so that names in any language arrive intact (the ANSI code
// page of the system cannot hold them all).
int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(cli::narrow(argv[i]));
    return run_tool(args);
}
#else
int main(int argc, char **argv) {
    // A reader that goes away is reported as a broken pipe, and a file-size limit (ulimit
    // -f) as a full file cut back to its last whole frame, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
    // What each thread costs in address space is fixed, so that the run's memory check can
    // count it: one allocator arena for all (each thread's own would reserve 64 MiB, and
    // the threads allocate nothing per frame), and stacks of 2 MiB instead of the stack
    // limit's usual 8 (the filter's threads keep their rows on the heap).
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        if (pthread_attr_setstacksize(&attributes, size_t(2) << 20) == 0)
            pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
#endif
    return run_tool(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
