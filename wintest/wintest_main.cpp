// The Windows test host: loads vantrel.auf as the editor does (LoadLibrary, GetProcAddress of
// GetFilterTable, the descriptor copied into a host record) and proves that it filters
// exactly like the plug-in's code built into this program and, given the native build's
// expected results, like the Linux build.
//   vantrel_wintest <vantrel.auf> [expected results written by vantrel_fixture]
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "crash_report.h"
#include "descriptor_check.h"
#include "strict_host.h"
#include "fixture.h"
#include "motion/motion_kernel.h"
#include "tests/support/rcp_fingerprint.h"
#include "simulator/skewed_call.h"
#include "sweep.h"
#include "weights.h"
#include "worker_checks.h"

using namespace wintest;

namespace {

// These are the totals for the summary line. main returns 1 whenever failed is nonzero.
int passed = 0;
int failed = 0;

// Runs one named check; `body` returns an empty string on success or what went wrong, and
// may fill `note` with figures worth printing either way.
void run_check(const char *name, const std::function<std::string(std::string &note)> &body) {
    // The start on stderr, at once: a watchdog that stops a hung run names the check.
    fprintf(stderr, "[start] %s\n", name);
    fflush(stderr);
    auto start = std::chrono::steady_clock::now();
    std::string note;
    // body may fill note on failure as well; note is then printed after the error, following "; ".
    std::string error = body(note);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (error.empty()) {
        ++passed;
        printf("[PASS] %s%s%s (%.1f s)\n", name, note.empty() ? "" : ": ", note.c_str(), seconds);
    } else {
        ++failed;
        printf("[FAIL] %s: %s%s%s (%.1f s)\n", name, error.c_str(), note.empty() ? "" : "; ", note.c_str(), seconds);
    }
    // Each result is flushed as it is printed, so results already printed stay in the output even
    // if a later check ends the process.
    fflush(stdout);
}

// The lines are joined with "; ". An empty list gives an empty string, which run_check reads as
// success.
std::string join(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

// Counts the threads that belong to this process in a system-wide snapshot. It returns -1 when no
// snapshot can be taken, which never equals a real count in the checks below.
int thread_count() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    // dwSize must be set before Thread32First can fill the entry.
    entry.dwSize = sizeof entry;
    int count = 0;
    DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self)
            ++count;
    CloseHandle(snapshot);
    return count;
}

#if defined(__i386__)
// x87 precision control: 24, 53 (the default of an MSVC-built host such as the editor) or
// 64 bits (MinGW's default).
void set_x87_precision(int bits) {
    unsigned short cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    // Bits 8 and 9 of the x87 control word select the precision: 00 for 24, 10 for 53, and 11 for
    // 64. Any other value of `bits` gets 64.
    cw = (unsigned short)((cw & ~0x300) | (bits == 24 ? 0x000 : bits == 53 ? 0x200 : 0x300));
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
}
#endif

// Turns a WeightReport into run_check's convention. note always carries the count, plus the
// largest deviation for SIMD. The error is empty only when something was checked and nothing
// mismatched. A failed process call arrives as one mismatch, because check_weights counts it that
// way.
std::string weights_check(Host &host, bool simd, std::string &note) {
    WeightReport report = check_weights(host, simd);
    note = std::to_string(report.checked) + " weights";
    if (simd)
        note += ", largest deviation " + std::to_string(report.largest_deviation);
    if (report.checked == 0 && report.first.empty())
        return "nothing was checked";
    if (report.mismatches)
        return std::to_string(report.mismatches) + " wrong, first: " + report.first;
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 4096);
    // Bad usage exits with 2, which keeps it apart from the 1 returned for failed checks.
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s <vantrel.auf> [expected results]\n", argv[0]);
        return 2;
    }
    const std::string auf_path = argv[1];
    install_crash_report();
#if defined(__i386__)
    // The precision is set before any check, so the plug-in first runs at the editor's precision.
    // The weight checks below change it and then put 53 back.
    set_x87_precision(53);
    printf("i686 host, x87 precision 53 bits as in the editor, stack skewed on every call\n");
#else
    printf("x86-64 host\n");
#endif

    Fixture fixture;
    bool have_fixture = false;
    // Reading the fixture is itself a check, so an unreadable file counts as a failure. Every
    // later comparison with the native build is skipped when have_fixture is false.
    if (argc == 3) {
        std::string error;
        have_fixture = read_fixture(argv[2], fixture, error);
        run_check("expected results of the native build", [&](std::string &note) {
            note = std::to_string(fixture.combos.size()) + " combinations";
            return have_fixture ? std::string() : error;
        });
    }

    // Loaded outside the check so the module handle lives on for the worker checks and the unload
    // check at the end.
    HMODULE module = LoadLibraryA(auf_path.c_str());
    GetFilterTableFunc entry = nullptr;
    run_check("LoadLibrary and GetProcAddress(\"GetFilterTable\")", [&](std::string &) -> std::string {
        if (!module)
            return "LoadLibrary failed with error " + std::to_string(GetLastError());
        entry = (GetFilterTableFunc)(void *)GetProcAddress(module, "GetFilterTable");
        if (!entry)
            return "no export named GetFilterTable";
        // A plug-in that processes pixels offers the editor no other table.
        for (const char *other : {"GetFilterTableYUY2", "GetFilterTableList", "GetFilterTableListYUY2",
                                  "GetFilterTable@0", "_GetFilterTable@0"})
            if (GetProcAddress(module, other))
                return std::string("unexpected export ") + other;
        return "";
    });
    // Without the entry point nothing else can run, so main prints the summary and returns 1 here.
    if (!entry) {
        printf("wintest: %d passed, %d failed\n", passed, failed + 1);
        return 1;
    }

#if defined(__i386__)
    run_check("calls reach the plug-in with the stack at 0, 4, 8 and 12 modulo 16",
              [](std::string &) { return hostsim::check_stack_skew(); });
#endif
    run_check("weight reference reproduces the designed examples",
              [](std::string &) { return check_reference_examples(); });

    // Both hosts receive the same calls throughout, so their outputs and recorded faults can be
    // compared side by side.
    Host plugin(entry, hostsim::Strict{true});               // the .auf
    Host reference(GetFilterTable, hostsim::Strict{false});  // the same code linked into this program

    // Gathers the findings of the field checks and the byte checks, then compares the descriptor's
    // text with the built-in one and, when a fixture is present, with the native build's. All
    // findings become one error.
    run_check("descriptor", [&](std::string &note) -> std::string {
        if (!plugin.ok())
            return join(plugin.faults());
        std::vector<std::string> faults = check_descriptor(plugin.descriptor());
        for (const std::string &f : check_descriptor_bytes(plugin.descriptor()))
            faults.push_back(f);
        std::string text = describe_descriptor(plugin.descriptor());
        if (text != describe_descriptor(reference.descriptor()))
            faults.push_back("differs from the descriptor linked into this program");
        if (have_fixture && text != fixture.descriptor)
            faults.push_back("differs from the native build's: " + text + " against " + fixture.descriptor);
#if defined(__i386__)
        note = "raw i686 offsets checked";
#else
        (void)note;
#endif
        return join(faults);
    });

    // The thread counts bracket only plugin.init, so any thread the built-in code starts in
    // reference.init is not counted here. threads_before is also the baseline for the exit check.
    const int threads_before = thread_count();
    BOOL started = plugin.init();
    const int threads_started = thread_count();
    reference.init();
    run_check("func_init creates the worker thread", [&](std::string &note) -> std::string {
        note = std::to_string(threads_before) + " threads before, " + std::to_string(threads_started) + " after";
        if (started != TRUE)
            return "func_init failed";
        if (threads_started != threads_before + 1)
            return "expected one new thread";
        return "";
    });

    // Both hosts share the clips and the combination list. results keeps the plug-in's hashes in
    // combination order for the native comparison below.
    std::vector<Clip> clips = sweep_clips();
    const std::vector<Combo> combos = all_combos();
    std::vector<ComboResult> results;
    run_check("every settings combination: .auf equals the code built into this program", [&](std::string &note) {
        long calls = 0, differing = 0;
        std::string first;
        const bool verbose = getenv("VANTREL_WINTEST_VERBOSE") != nullptr;
        for (const Combo &combo : combos) {
            if (verbose)
                printf("  %s\n", describe(combo).c_str());
            ComboResult got = run_combo(plugin, clips, combo);
            ComboResult want = run_combo(reference, clips, combo);
            calls += (long)got.hashes.size();
            // differing++ == 0 keeps only the first differing combination while still counting all
            // of them.
            if (got.hashes != want.hashes && differing++ == 0)
                first = describe(combo);
            results.push_back(got);
        }
        note = std::to_string(combos.size()) + " combinations, " + std::to_string(calls) + " frames";
        return differing ? std::to_string(differing) + " combinations differ, first: " + first : std::string();
    });

    if (have_fixture) {
        // If this processor's reciprocal-estimate fingerprint differs from the fixture's,
        // combinations that use SIMD motion weights cannot be expected to match the native hashes.
        const bool same_estimate = fixture.rcp == testsupport::rcp_fingerprint();
        run_check("every settings combination: .auf equals the native build", [&](std::string &note) {
            // Combinations are matched by position, so the fixture must come from the same sweep.
            // Each pair's settings are also compared field by field, and any difference ends the
            // check.
            if (fixture.combos.size() != all_combos().size())
                return std::string("the expected results cover another sweep");
            long compared = 0, skipped = 0, differing = 0;
            std::string first;
            for (size_t i = 0; i < results.size(); ++i) {
                const ComboResult &expected = fixture.combos[i];
                const Combo &a = results[i].combo, &b = expected.combo;
                if (a.tap != b.tap || a.top != b.top || a.bottom != b.bottom || a.motion != b.motion ||
                    a.checks != b.checks)
                    return "the expected results list combination " + std::to_string(i) + " as another";
                if (!same_estimate && uses_simd_motion(a)) {
                    ++skipped;  // another reciprocal estimate; compared with the built-in code above
                    continue;
                }
                ++compared;
                if (results[i].hashes != expected.hashes && differing++ == 0) {
                    // Finds the first call whose hash differs, or the length of the shorter list
                    // when one list is a prefix of the other.
                    size_t frame = 0;
                    while (frame < results[i].hashes.size() && frame < expected.hashes.size() &&
                           results[i].hashes[frame] == expected.hashes[frame])
                        ++frame;
                    first = describe(a) + ", call " + std::to_string(frame);
                }
            }
            note = std::to_string(compared) + " combinations compared";
            if (skipped)
                note += ", " + std::to_string(skipped) +
                        " with SSE motion weights left to the built-in comparison (this processor's reciprocal "
                        "estimate differs from the native run's)";
            return differing ? std::to_string(differing) + " combinations differ, first: " + first : std::string();
        });
    }

#if defined(__i386__)
    // Each precision checks the plug-in's scalar weights and the built-in factor. The order is 53,
    // 64, 24, and 53 is put back for the checks that follow.
    for (int bits : {53, 64, 24}) {
        set_x87_precision(bits);
        std::string name = "scalar motion weights, all thresholds, x87 precision " + std::to_string(bits) + " bits";
        run_check(name.c_str(), [&](std::string &note) { return weights_check(plugin, false, note); });
        // The factor itself is internal to the .auf; the same code built into this program
        // with the same flags shows it.
        name = "motion factor of all thresholds (built-in code), x87 precision " + std::to_string(bits) + " bits";
        run_check(name.c_str(), [](std::string &) -> std::string {
            for (int t = 1; t <= 256; ++t)
                if (motion_factor(t) != exact_factor(t))
                    return "threshold " + std::to_string(t) + " gives another factor";
            return "";
        });
    }
    set_x87_precision(53);
#else
    run_check("scalar motion weights, all thresholds", [&](std::string &note) {
        return weights_check(plugin, false, note);
    });
#endif
    // Runs once; on i686 it runs at the 53-bit precision restored above.
    run_check("SSE motion weights within the estimate's error, all thresholds", [&](std::string &note) {
        return weights_check(plugin, true, note);
    });

    plugin.exit();
    reference.exit();
    // Counted after both exits, so every thread either host started must have ended for the count
    // to return to threads_before.
    const int threads_after = thread_count();
    run_check("func_exit ends the worker thread", [&](std::string &note) -> std::string {
        note = std::to_string(threads_after) + " threads after";
        return threads_after == threads_before ? "" : "a thread is left";
    });

    // Collects everything the hosts recorded over all the calls above, with the built-in host's
    // entries labelled as such.
    run_check("host contract kept in every call", [&](std::string &) {
        std::vector<std::string> faults = plugin.faults();
        for (const std::string &f : reference.faults())
            faults.push_back("built-in code: " + f);
        return join(faults);
    });

    // The worker seen through the .auf's imports, each check with starts of its own.
    run_worker_checks(module, entry, run_check);

    // Frees the module loaded at the start. run_worker_checks has returned by now, so its import
    // redirection has already been undone.
    run_check("unload and load again", [&](std::string &) -> std::string {
        if (!FreeLibrary(module))
            return "FreeLibrary failed";
        HMODULE again = LoadLibraryA(auf_path.c_str());
        if (!again)
            return "the second LoadLibrary failed";
        auto entry_again = (GetFilterTableFunc)(void *)GetProcAddress(again, "GetFilterTable");
        std::string error;
        {
            // Both fresh: a newly loaded .auf against the built-in code after its own restart.
            Host host(entry_again, hostsim::Strict{true});
            Host built_in(GetFilterTable, hostsim::Strict{false});
            if (host.init() != TRUE || built_in.init() != TRUE)
                error = "func_init failed";
            // Tries the first, middle and last combinations, stopping at the first error,
            // including a failed func_init.
            for (size_t i : {(size_t)0, combos.size() / 2, combos.size() - 1}) {
                if (!error.empty())
                    break;
                if (run_combo(host, clips, combos[i]).hashes != run_combo(built_in, clips, combos[i]).hashes)
                    error = "after loading again it filters differently: " + describe(combos[i]);
            }
            host.exit();
            built_in.exit();
            // The fresh host's recorded faults count only if nothing failed before.
            if (error.empty() && !host.faults().empty())
                error = join(host.faults());
        }
        // The second module is freed whatever the outcome.
        FreeLibrary(again);
        return error;
    });

    printf("wintest: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
