/*
 * Watches the plug-in's worker thread from outside. Four entries in the loaded module's import
 * table are replaced with counting wrappers, and the plug-in is then driven through a Host while
 * the checks read what the worker did. Redirection installs the wrappers and restores them when
 * destroyed. The wrappers record into the single global observed, which the checks sample with
 * Counts before and after each frame. one_start and the two later runs start the plug-in, process
 * frames with and without the worker, and compare the pictures, while frame_protocol judges each
 * frame's resumes, suspensions and looks. All of this needs Redirection alive, because only it
 * sets the original pointers the wrappers forward to.
 */
#include "worker_checks.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "host/settings.h"
#include "crash_report.h"
#include "strict_host.h"
#include "sweep.h"

namespace wintest {

namespace {

// The signatures of the four imported calls. They type both the saved originals and the wrappers
// that replace them.
typedef unsigned(__stdcall *ThreadStart)(void *);
typedef uintptr_t(__cdecl *BeginThreadEx)(void *, unsigned, ThreadStart, void *, unsigned, unsigned *);
typedef DWORD(WINAPI *ThreadCountCall)(HANDLE);
typedef BOOL(WINAPI *TryEnterCall)(LPCRITICAL_SECTION);

// What the wrappers saw. The plug-in has one worker at a time.
struct Observed {
    // Originals taken from the import slots. The wrappers forward to these, so they must be set
    // before the plug-in makes any of these calls.
    BeginThreadEx begin_thread = nullptr;
    ThreadCountCall suspend_thread = nullptr;
    ThreadCountCall resume_thread = nullptr;
    TryEnterCall try_enter = nullptr;

    ThreadStart entry = nullptr;  // the plug-in's thread entry and its argument
    void *arg = nullptr;
    int skew = -1;                 // the stack offset its entry gets, on i686
    // Advanced on each creation, so the offsets cycle through 4, 8, 12 and 0.
    int next_skew = 0;
    // Atomic because counted_try_enter reads it on whatever thread calls it.
    std::atomic<DWORD> worker_id{0};
    // Duplicated so it stays usable for waits and suspension checks whatever the plug-in does with
    // its own handle. It is closed on the next creation or by ~Redirection.
    HANDLE worker = nullptr;       // our own handle of the worker
    // Set when the worker first runs. one_start uses it to show that the thread was created
    // suspended and did run later.
    std::atomic<bool> entered{false};
    std::atomic<long> creations{0};
    std::atomic<long> looks{0};    // the worker's successful takes of a lock: its looks at the job
    std::atomic<long> suspends{0};
    std::atomic<long> resumes{0};
} observed;

// The plug-in's thread, entered through here: on i686 with the stack pointer skewed.
unsigned __stdcall skewed_start(void *) {
    // The thread's own argument is ignored. The entry and its argument come from observed, which
    // counted_begin_thread filled before creating the thread.
    observed.entered = true;
    const intptr_t args[1] = {(intptr_t)observed.arg};
    return (unsigned)hostsim::skewed_call(hostsim::SkewedCall::THREAD, (void *)observed.entry, args, 1,
                                          observed.skew);
}

// Replaces the plug-in's _beginthreadex. It records the plug-in's entry and argument, then starts
// skewed_start in their place with the same flags, so a suspended creation stays suspended. The
// real id and handle go back to the plug-in.
uintptr_t __cdecl counted_begin_thread(void *security, unsigned stack, ThreadStart entry, void *arg,
                                       unsigned flags, unsigned *id) {
    static const int skews[4] = {4, 8, 12, 0};
    observed.entry = entry;
    observed.arg = arg;
#if defined(__i386__)
    // On i686, the k-th creation gets skews[k % 4], so four starts cover all four offsets modulo
    // 16.
    observed.skew = skews[observed.next_skew++ % 4];
#else
    (void)skews;
    observed.skew = -1;
#endif
    // Cleared before the thread exists, so entered reports only on this worker.
    observed.entered = false;
    unsigned thread_id = 0;
    uintptr_t handle = observed.begin_thread(security, stack, skewed_start, nullptr, flags, &thread_id);
    if (id)
        *id = thread_id;
    if (handle) {
        // Only one worker is tracked at a time, so the previous worker's duplicate is closed
        // before the new one is taken.
        if (observed.worker)
            CloseHandle(observed.worker);
        observed.worker = nullptr;
        DuplicateHandle(GetCurrentProcess(), (HANDLE)handle, GetCurrentProcess(), &observed.worker, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        observed.worker_id = thread_id;
        // Only creations that returned a handle are counted.
        ++observed.creations;
    }
    return handle;
}

// Counts calls from every thread of the module, not only those aimed at the worker.
DWORD WINAPI counted_suspend(HANDLE thread) {
    ++observed.suspends;
    return observed.suspend_thread(thread);
}

DWORD WINAPI counted_resume(HANDLE thread) {
    ++observed.resumes;
    return observed.resume_thread(thread);
}

// Only successful takes made on the worker's thread count as looks; the host thread's takes are
// ignored.
BOOL WINAPI counted_try_enter(LPCRITICAL_SECTION section) {
    BOOL taken = observed.try_enter(section);
    if (taken && GetCurrentThreadId() == observed.worker_id)
        ++observed.looks;
    return taken;
}

// The import address slot of `dll`!`name` in `module`, or null.
void **import_slot(HMODULE module, const char *dll, const char *name) {
    // Walks the PE import directory. For each descriptor whose DLL name matches (ignoring case),
    // it reads the name thunks alongside the address slots. Functions imported by ordinal are
    // skipped, so they are never found.
    BYTE *base = (BYTE *)module;
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return nullptr;
    for (auto *d = (const IMAGE_IMPORT_DESCRIPTOR *)(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp((const char *)(base + d->Name), dll) != 0)
            continue;
        // Uses the name thunks from OriginalFirstThunk when present. Otherwise it reads the names
        // from FirstThunk, the slots themselves.
        auto *names = (const IMAGE_THUNK_DATA *)(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto *by_name = (const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (strcmp((const char *)by_name->Name, name) == 0)
                return (void **)&slots->u1.Function;
        }
    }
    return nullptr;
}

void *replace_slot(void **slot, void *with) {
    DWORD old = 0;
    // The slot is made writable just for the swap, and its old protection is put back afterwards.
    // The value returned is what the slot held, so it can be restored later.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    void *previous = *slot;
    *slot = with;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return previous;
}

// The four wrappers in the module's imports while it lives; restored by the destructor.
class Redirection {
  public:
    // Imports that cannot be found are listed in missing_ and skipped. Those found are swapped at
    // once and remembered in slots_, so even a partial redirection is undone by the destructor.
    explicit Redirection(HMODULE module) {
        struct Wanted {
            const char *dll, *name;
            void *with;
            void **original;
        } wanted[] = {
            {"msvcrt.dll", "_beginthreadex", (void *)counted_begin_thread, (void **)&observed.begin_thread},
            {"kernel32.dll", "SuspendThread", (void *)counted_suspend, (void **)&observed.suspend_thread},
            {"kernel32.dll", "ResumeThread", (void *)counted_resume, (void **)&observed.resume_thread},
            {"kernel32.dll", "TryEnterCriticalSection", (void *)counted_try_enter, (void **)&observed.try_enter},
        };
        for (const Wanted &w : wanted) {
            void **slot = import_slot(module, w.dll, w.name);
            if (!slot) {
                missing_ += std::string(missing_.empty() ? "" : ", ") + w.dll + "!" + w.name;
                continue;
            }
            *w.original = replace_slot(slot, w.with);
            slots_.push_back({slot, *w.original});
        }
    }
    // Puts every swapped slot back and drops the worker handle, so a later load of the module runs
    // unwatched.
    ~Redirection() {
        for (auto &s : slots_)
            replace_slot(s.first, s.second);
        if (observed.worker)
            CloseHandle(observed.worker);
        observed.worker = nullptr;
        observed.worker_id = 0;
    }
    // The imports not found, empty when all four are redirected.
    const std::string &missing() const { return missing_; }

  private:
    std::vector<std::pair<void **, void *>> slots_;
    std::string missing_;
};

// Whether the worker is stopped, asked the way a debugger would: a suspension of our own
// reports the count before it, and is lifted at once.
bool worker_suspended() {
    // SuspendThread returns the count from before the call. -1 means failure, including when there
    // is no worker, and reads as false. A worker the plug-in already holds suspended returns 1
    // here and goes back to 1 after the resume. These direct calls bypass the module's import
    // slots, so the counters do not see them.
    DWORD previous = SuspendThread(observed.worker);
    if (previous == (DWORD)-1)
        return false;
    ResumeThread(observed.worker);
    return previous > 0;
}

// A snapshot of three counters; frame_protocol subtracts one snapshot from another. creations is
// not included.
struct Counts {
    long looks, suspends, resumes;
    static Counts now() { return Counts{observed.looks.load(), observed.suspends.load(), observed.resumes.load()}; }
};

// What a frame did with the worker, against what the protocol asks: a two-thread frame
// resumes it once, hands it both jobs (it looks at least twice) and suspends it once; any
// other frame leaves it alone. Afterwards it is suspended either way. Empty when it held.
std::string frame_protocol(const Counts &before, bool two_threads) {
    Counts after = Counts::now();
    long looks = after.looks - before.looks, suspends = after.suspends - before.suspends,
         resumes = after.resumes - before.resumes;
    std::string error;
    // For example, a two-thread frame with 3 looks, 1 resume and 1 suspension passes, while one
    // with a single look fails.
    if (two_threads && (looks < 2 || suspends != 1 || resumes != 1))
        error = "a two-thread frame";
    else if (!two_threads && (looks != 0 || suspends != 0 || resumes != 0))
        error = "a one-thread frame";
    if (!error.empty())
        return error + " made " + std::to_string(looks) + " looks, " + std::to_string(resumes) + " resumes, " +
               std::to_string(suspends) + " suspensions of the worker";
    // The worker's state is checked only after the counts held, so each frame must leave the
    // worker suspended.
    if (!worker_suspended())
        return "the worker runs between frames";
    return "";
}

// After func_exit: the worker ended with exit code 0.
std::string worker_ended() {
    // Waits at most ten seconds for the worker to end.
    if (WaitForSingleObject(observed.worker, 10000) != WAIT_OBJECT_0)
        return "the worker did not end after func_exit";
    DWORD code = 1;
    GetExitCodeThread(observed.worker, &code);
    return code == 0 ? "" : "the worker ended with exit code " + std::to_string(code);
}

void set_checks(Host &host, int checks) {
    // Bit i of checks sets box i, for every one of the CHECK_COUNT boxes.
    for (int i = 0; i < CHECK_COUNT; ++i)
        host.change_check(i, (checks >> i) & 1);
}

std::string join_faults(const Host &host) {
    std::string text;
    for (const std::string &f : host.faults())
        text += (text.empty() ? "" : "; ") + f;
    return text;
}

// func_exit, then the first of: `error`, the worker's end, the host's faults.
std::string stop(Host &host, const std::string &error) {
    // func_exit runs even when an error is already known, so every start is closed before the
    // caller moves on. The worker's end and the recorded faults are examined only when nothing
    // failed earlier.
    host.exit();
    if (!error.empty())
        return error;
    std::string ended = worker_ended();
    return ended.empty() ? join_faults(host) : ended;
}

// Deterministic on every platform.
struct Lcg {
    uint64_t state;
    explicit Lcg(uint64_t seed) : state(seed) {}
    // Returns a value in [low, high] taken from the state's top 31 bits. Because of the modulo,
    // the spread is slightly uneven for ranges that do not divide 2^31.
    int range(int low, int high) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return low + (int)((uint32_t)(state >> 33) % (uint32_t)(high - low + 1));
    }
};

// A frame order with repeats and backward steps. The same order runs with and without the worker,
// and the pictures are compared by index.
const int kFrames[] = {0, 1, 2, 3, 4, 5, 3, 2, 2, 0};

// One start of the plug-in with its worker entered at the next stack offset: the frames with
// the worker, then the same frames without it, which must give the same pictures.
std::string one_start(GetFilterTableFunc entry, Clip &clip, int checks, std::string &skew_seen) {
    // Creations are sampled before func_init, so exactly one new thread must come through the
    // wrapper.
    const long creations = observed.creations;
    Host host(entry, hostsim::Strict{true});
    host.set_source(&clip);
    for (int i = 0; i < CHECK_COUNT; ++i)
        host.set_check(i, (checks >> i) & 1, false);
    // Every setting is made before func_init with set_check and set_track. change_check is used
    // only once the plug-in is running.
    host.set_check(CHECK_MULTITHREAD, 1, false);
    host.set_track(TRACK_TAP, 2, false);
    if (host.init() != TRUE)
        return "func_init failed";
    if (observed.creations != creations + 1)
        return "func_init did not create one thread through _beginthreadex";
    // The worker has not run since its creation, so it must have been created suspended.
    if (observed.entered)
        return "the worker ran before the first frame (it must be created suspended)";
    if (!worker_suspended())
        return "the worker is not suspended after func_init";
    skew_seen = std::to_string(observed.skew);
    std::vector<Image> two, one;
    // The two-thread pass runs first, on the same started plug-in as the one-thread pass. The
    // worker must be suspended after every frame of both passes.
    for (bool two_threads : {true, false}) {
        host.change_check(CHECK_MULTITHREAD, two_threads);
        for (int n : kFrames) {
            Counts before = Counts::now();
            set_activity(two_threads ? "worker start check, two-thread frame" : "worker start check, one-thread frame");
            Image out;
            if (host.process(n, &out) != TRUE)
                return "func_proc failed on frame " + std::to_string(n);
            (two_threads ? two : one).push_back(out);
            std::string error = frame_protocol(before, two_threads);
            if (!error.empty())
                return "frame " + std::to_string(n) + ": " + error;
        }
    }
    // Checked after the two-thread frames, which must have run the worker at least once.
    if (!observed.entered)
        return "the worker never ran";
    std::string error = stop(host, "");
    if (!error.empty())
        return error;
    // Compares the pictures index by index; kFrames[i] gives the frame number for the message.
    for (size_t i = 0; i < one.size(); ++i)
        if (!one[i].same_picture(two[i]))
            return "frame " + std::to_string(kFrames[i]) + " differs with the worker";
    return "";
}

// Suspends and resumes the host thread at random moments, as a debugger, a profiler or the
// system may, until told to stop; stops the whole process when the frames stop advancing.
class Meddler {
  public:
    // The thread starts at once. The destructor sets stop_ and waits for it, and each iteration
    // resumes what it suspended, so the host thread is running once the destructor returns.
    Meddler(HANDLE host_thread, std::atomic<long> *frames_done)
        : host_thread_(host_thread), frames_done_(frames_done) {
        thread_ = CreateThread(nullptr, 0, main, this, 0, nullptr);
    }
    ~Meddler() {
        stop_ = true;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    long suspensions() const { return suspensions_; }

  private:
    static DWORD WINAPI main(void *self_) {
        Meddler *self = (Meddler *)self_;
        Lcg rng(0x5eed);
        long seen = -1;
        // since marks the last time the frame count changed, which drives the 180-second limit
        // below.
        DWORD since = GetTickCount();
        while (!self->stop_) {
            // Waits 0 to 2 ms between suspensions.
            Sleep((DWORD)rng.range(0, 2));
            if (SuspendThread(self->host_thread_) != (DWORD)-1) {
                ++self->suspensions_;
                // A short stop or a longer one: spinning, a yield, or a millisecond.
                int kind = rng.range(0, 2);
                if (kind == 0)
                    for (volatile int spin = rng.range(0, 20000); spin > 0; --spin) {
                    }
                else
                    Sleep(kind == 1 ? 0 : 1);
                ResumeThread(self->host_thread_);
            }
            long done = self->frames_done_->load();
            if (done != seen) {
                seen = done;
                since = GetTickCount();
            } else if (GetTickCount() - since > 180000) {
                fprintf(stderr, "wintest: no frame finished for 180 s with the host thread suspended and resumed "
                                "at random (after %ld frames); ending the process\n", done);
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
        return 0;
    }
    HANDLE host_thread_;
    std::atomic<long> *frames_done_;
    std::atomic<bool> stop_{false};
    std::atomic<long> suspensions_{0};
    HANDLE thread_ = nullptr;
};

}  // namespace

void run_worker_checks(HMODULE module, GetFilterTableFunc entry, const RunCheck &run) {
    // Redirection lasts until this function returns, covering all three checks. If any of the four
    // imports is missing, one failing check is reported and nothing else runs.
    Redirection redirection(module);
    if (!redirection.missing().empty()) {
        run("worker checks: the plug-in's thread imports can be watched",
            [&](std::string &) { return "not imported: " + redirection.missing(); });
        return;
    }
    std::vector<Clip> clips = sweep_clips();
    // All three checks use the first sweep clip.
    Clip &clip = clips[0];

#if defined(__i386__)
    const char *start_name = "worker entered with the stack at 4, 8, 12 and 0 modulo 16: created suspended, "
                             "one resume and one suspension a two-thread frame, same pictures as one thread, "
                             "exit code 0";
#else
    const char *start_name = "worker: created suspended, one resume and one suspension a two-thread frame, "
                             "same pictures as one thread, exit code 0";
#endif
    run(start_name, [&](std::string &note) -> std::string {
        // SIMD and scalar kernels, one map and two.
        static const int checks[4] = {0, 1, 1 | 4, 4 | 8};
        std::string skews;
        for (int round = 0; round < 4; ++round) {
            std::string skew;
            std::string error = one_start(entry, clip, checks[round], skew);
            skews += (skews.empty() ? "" : ", ") + skew;
            if (!error.empty())
                return "start " + std::to_string(round + 1) + " (entry skew " + skew + "): " + error;
        }
        // Each start runs kFrames twice, once with the worker and once without.
        note = "4 starts, " + std::to_string(2 * std::size(kFrames)) + " frames each";
#if defined(__i386__)
        note += ", the worker entered at stack offsets " + skews;
#endif
        return "";
    });

    // The same frames with and without the worker, the host thread suspended and resumed at
    // random from another thread throughout the two-thread run.
    run("worker beside a host thread suspended and resumed at random: same pictures, no hang",
        [&](std::string &note) -> std::string {
            // 300 frames in an order drawn from a fixed seed, the same for both runs.
            const int frames = 300;
            std::vector<int> order;
            Lcg rng(77);
            for (int i = 0; i < frames; ++i)
                order.push_back(rng.range(0, clip.frame_count() - 1));
            std::vector<Image> pictures[2];
            long suspensions = 0, two_thread_frames = 0;
            // Run 0 is without the worker and run 1 is with it, each with a fresh Host and
            // func_init.
            for (int two_threads = 0; two_threads < 2; ++two_threads) {
                Host host(entry, hostsim::Strict{true});
                host.set_source(&clip);
                host.set_check(CHECK_SIMD, 1, false);
                host.set_check(CHECK_NEXT_FRAME, 1, false);
                host.set_check(CHECK_MULTITHREAD, two_threads, false);
                if (host.init() != TRUE)
                    return std::string("func_init failed");
                HANDLE self = nullptr;
                // A real handle to this thread for the Meddler. GetCurrentThread alone returns a
                // pseudo-handle, which on the Meddler's thread would mean that thread itself.
                DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                                DUPLICATE_SAME_ACCESS);
                std::atomic<long> done{0};
                std::string error;
                {
                    // Scoped so the Meddler is stopped and joined before stop() calls func_exit.
                    Meddler meddler(self, &done);
                    for (int i = 0; i < frames && error.empty(); ++i) {
                        long looks = observed.looks;
                        set_activity("host thread suspended and resumed at random");
                        Image out;
                        if (host.process(order[i], &out) != TRUE)
                            error = "func_proc failed on frame " + std::to_string(i);
                        pictures[two_threads].push_back(out);
                        // A frame counts as shared when the worker took a lock at least twice
                        // during it. All 300 must be shared.
                        if (two_threads)
                            two_thread_frames += observed.looks - looks >= 2;
                        // Marks progress for the Meddler's watchdog.
                        ++done;
                    }
                    suspensions += meddler.suspensions();
                }
                CloseHandle(self);
                error = stop(host, error);
                if (!error.empty())
                    return std::string(two_threads ? "with" : "without") + " the worker: " + error;
            }
            note = std::to_string(frames) + " frames with the worker (" + std::to_string(two_thread_frames) +
                   " shared with it), " + std::to_string(suspensions) + " suspensions of the host thread";
            if (two_thread_frames != frames)
                return std::string("not every frame was shared with the worker");
            for (int i = 0; i < frames; ++i)
                if (!pictures[0][i].same_picture(pictures[1][i]))
                    return "frame " + std::to_string(i) + " differs with the worker";
            return std::string();
        });

    // A hundred settings changes between frames while the worker is in use, each followed by
    // a frame; then the same changes with the worker kept off.
    run("a hundred settings changes between two-thread frames: same pictures as one thread",
        [&](std::string &note) -> std::string {
            // Pictures, not the strict host's hashes: toggling the multithread box also empties
            // the motion-map cache, so the runs fetch neighbour frames differently.
            std::vector<Image> pictures[2];
            long shared = 0;
            // The worker run goes first, then the reference. Both use seed 1234, and every branch
            // draws the same number of values whatever two_threads is, so step i applies the same
            // change in both runs.
            for (int two_threads = 1; two_threads >= 0; --two_threads) {
                Lcg rng(1234);
                Host host(entry, hostsim::Strict{true});
                host.set_source(&clip);
                host.set_check(CHECK_MULTITHREAD, two_threads, false);
                if (host.init() != TRUE)
                    return std::string("func_init failed");
                std::string error;
                for (int step = 0; step < 100 && error.empty(); ++step) {
                    switch (rng.range(0, 5)) {
                    case 0:
                        host.change_track(TRACK_TAP, rng.range(0, 6));
                        break;
                    case 1:
                        host.change_track(rng.range(TRACK_TOP, TRACK_BOTTOM), rng.range(0, 14));
                        break;
                    case 2:
                        host.change_track(TRACK_MOTION, rng.range(1, 256));
                        break;
                    case 3:
                        // Sets the low four boxes at random, with the multithread bit set only in
                        // the worker run.
                        set_checks(host, (rng.range(0, 15)) | (two_threads << CHECK_MULTITHREAD));
                        break;
                    case 4: {
                        // The multithread box itself off and on again; the worker stays off in
                        // the reference run.
                        int on = rng.range(0, 3) != 0;
                        host.change_check(CHECK_MULTITHREAD, on && two_threads);
                        break;
                    }
                    default:
                        // Any box except the last.
                        host.change_check(rng.range(0, CHECK_COUNT - 2), rng.range(0, 1));
                        break;
                    }
                    // Reads the box after the change. Frames with it on must follow the two-thread
                    // protocol, and all others must leave the worker alone.
                    const bool due = host.check(CHECK_MULTITHREAD) != 0;
                    Counts before = Counts::now();
                    set_activity("a hundred settings changes");
                    Image out;
                    if (host.process(rng.range(0, clip.frame_count() - 1), &out) != TRUE)
                        error = "func_proc failed at step " + std::to_string(step);
                    pictures[two_threads].push_back(out);
                    shared += due;
                    // The protocol is judged only when the frame itself succeeded.
                    if (error.empty())
                        error = frame_protocol(before, due);
                    if (!error.empty())
                        error = "step " + std::to_string(step) + ": " + error;
                }
                error = stop(host, error);
                if (!error.empty())
                    return std::string(two_threads ? "with" : "without") + " the worker: " + error;
            }
            note = "100 changes, " + std::to_string(shared) + " frames shared with the worker";
            // At least half of the hundred steps must have been shared with the worker for the
            // comparison to mean anything.
            if (shared < 50)
                return std::string("fewer than half the frames were shared with the worker");
            // Step i of one run is compared with step i of the other; both lists hold one picture
            // per step.
            for (size_t i = 0; i < pictures[0].size(); ++i)
                if (!pictures[0][i].same_picture(pictures[1][i]))
                    return "the picture after change " + std::to_string(i) + " differs with the worker";
            return std::string();
        });
}

}  // namespace wintest
