#include "cli/run/parallel_run.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli/io/interrupt.h"
#include "cli/preview/png_preview.h"
#include "cli/io/descriptors.h"
#include "cli/run/process_pipes.h"
#include "cli/run/run_worker.h"

namespace cli {

#if defined(_WIN32)

bool parallel_filtering_available() { return false; }

LoopEnd filter_frames_parallel(const Options &, int, Y4mReader &, Y4mWriter &, Progress &,
                               RunResult &) {
    LoopEnd end;
    end.started = false;
    return end;
}

#else

bool parallel_filtering_available() { return true; }

namespace {

// Run r (frames [rL, rL + L)) goes to process r mod K. Runs are long enough that a run's
// extra work (converting its first frame's neighbour; with the next-frame setting also
// filtering that frame) stays small, and shorter for large pictures, since a process holds
// a run's input and output frames at once.
constexpr int RUN_FRAMES = 4;
constexpr size_t RUN_BUDGET = size_t(192) << 20;

int run_length(const PictureFormat &format, bool next_frame) {
    const size_t frame = std::max<size_t>(format.frame_bytes(), 1);
    int length = next_frame ? 2 * RUN_FRAMES : RUN_FRAMES;
    while (length > 1 && (2 * (size_t)length + 3) * frame > RUN_BUDGET)
        length /= 2;
    return length;
}

// What one filter process holds at most: a run's input and output frames, its three
// pictures, the plug-in's scratch picture and its two motion maps, and a preview's two.
size_t process_bytes(const PictureFormat &format, int length) {
    const size_t pixels = (size_t)format.width * ((size_t)format.height + 1);
    return (2 * (size_t)length + 3) * format.frame_bytes() + 6 * pixels * sizeof(PIXEL_YC) +
           2 * pixels * 4;
}

// Processes that fit in three quarters of the memory the system has available, so that a
// machine of many cores filtering large pictures slows down instead of running out.
int processes_that_fit(int wanted, size_t each) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long kib = 0;
    while (meminfo >> key >> kib && key != "MemAvailable:")
        meminfo.ignore(256, '\n');
    if (key != "MemAvailable:" || each == 0)
        return wanted;  // unknown: trust the caller
    size_t fit = (size_t)(kib * 1024 / 4 * 3) / each;
    return (int)std::max<size_t>(1, std::min<size_t>((size_t)wanted, fit));
}

// A pipe deeper than the default moves a frame in fewer transfers; deeper still, reader and
// writer spend their time waiting on each other for the pipe (measured: a quarter of a
// megabyte did best).
void deepen(int fd) {
#if defined(F_SETPIPE_SZ)
    fcntl(fd, F_SETPIPE_SZ, 256 << 10);  // advice: the default depth works too
#else
    (void)fd;
#endif
}

// Bytes on their way to a process: a run's job, then its frames (`frame` -1 for the job).
struct Send {
    const uint8_t *data;
    size_t left;
    int frame;
};

struct Process {
    pid_t pid = -1;
    int job_fd = -1;   // our end: jobs out, not blocking
    int done_fd = -1;  // our end: reports in
    int end = 0;       // the end of its run; it owes frames until we have taken them all
    RunJob job{};
    std::deque<Send> sends;
};

// Sends what the pipe takes now; false when the process is gone.
bool send_some(Process &p) {
    while (!p.sends.empty()) {
        Send &s = p.sends.front();
        ssize_t n = ::write(p.job_fd, s.data, s.left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return false;
        s.data += n;
        s.left -= (size_t)n;
        if (s.left == 0)
            p.sends.pop_front();
    }
    return true;
}

// Starts the filter processes; false when the system refuses one.
bool start_processes(std::vector<Process> &processes, const PictureFormat &format,
                     const Options &options) {
    std::vector<int> child_fds;
    for (Process &p : processes) {
        int job[2], done[2];
        if (pipe(job) != 0)
            return false;
        if (pipe(done) != 0) {
            close(job[0]), close(job[1]);
            return false;
        }
        // Off the standard streams, which the filter processes set to /dev/null.
        int *pairs[] = {job, done};
        bool moved = true;
        for (int *ends : pairs)
            for (int k = 0; k < 2; ++k)
                moved = (ends[k] = above_standard_streams(ends[k])) >= 0 && moved;
        if (!moved) {
            for (int *ends : pairs)
                for (int k = 0; k < 2; ++k)
                    if (ends[k] >= 0)
                        close(ends[k]);
            return false;
        }
        deepen(job[1]);
        deepen(done[1]);
        // Sending never waits for a process: a process that is slow to take its run
        // must not hold up the others.
        fcntl(job[1], F_SETFL, fcntl(job[1], F_GETFL) | O_NONBLOCK);
        p.job_fd = job[1];
        p.done_fd = done[0];
        child_fds.push_back(job[0]);
        child_fds.push_back(done[1]);
    }
    bool started = true;
    for (size_t i = 0; i < processes.size() && started; ++i) {
        pid_t pid = fork();
        if (pid < 0) {
            started = false;
        } else if (pid == 0) {
            // Only this process's own two ends stay open, so that every pipe ends when
            // its one writer goes.
            for (size_t j = 0; j < processes.size(); ++j) {
                close(processes[j].job_fd);
                close(processes[j].done_fd);
                if (j != i)
                    close(child_fds[2 * j]), close(child_fds[2 * j + 1]);
            }
            run_worker(child_fds[2 * i], child_fds[2 * i + 1], format, options.settings,
                       options.preview_frame);
        } else {
            processes[i].pid = pid;
        }
    }
    for (int fd : child_fds)
        close(fd);
    return started;
}

// Ends every process and waits for it: at once when `kill_them` (a failure stopped the
// run), else when it reads the end of its job pipe.
void stop_processes(std::vector<Process> &processes, bool kill_them) {
    for (Process &p : processes) {
        if (p.job_fd >= 0)
            close(p.job_fd);
        p.job_fd = -1;
        if (kill_them && p.pid > 0)
            ::kill(p.pid, SIGKILL);
    }
    for (Process &p : processes) {
        if (p.pid > 0) {
            int status;
            while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (p.done_fd >= 0)
            close(p.done_fd);
        p.done_fd = -1;
        p.pid = -1;
    }
}

std::string failure_message(int frame, int outcome) {
    const std::string at = "frame " + std::to_string(frame) + ": ";
    switch (outcome) {
    case FrameDone::REFUSED:
        return at + "the filter refused the frame (out of memory?)";
    case FrameDone::OUT_OF_MEMORY:
        return at + "out of memory";
    default:
        return at + "a filter process ended unexpectedly";
    }
}

}  // namespace

LoopEnd filter_frames_parallel(const Options &options, int count, Y4mReader &reader,
                               Y4mWriter &writer, Progress &progress, RunResult &result) {
    LoopEnd end;
    const PictureFormat &format = reader.header().format;
    const bool next_frame = options.settings.next_frame;
    const int length = run_length(format, next_frame);
    const size_t frame_bytes = format.frame_bytes();
    const size_t pixels = (size_t)format.width * (size_t)format.height;
    count = processes_that_fit(count, process_bytes(format, length));
    std::vector<Process> processes((size_t)count);
    if (count < 2 || !start_processes(processes, format, options)) {
        stop_processes(processes, true);
        end.started = false;
        return end;
    }
    auto stop = [&](int status, const std::string &message) {
        if (result.status == STATUS_DONE)
            result.status = interrupt_signal() ? STATUS_INTERRUPTED : status;
        result.messages.push_back(interrupt_signal() ? interrupt_text() : message);
        end.stopped = true;
        stop_processes(processes, true);
        return end;
    };

    // Input frames from two before the next run on, and those still being sent; the
    // parameters of every frame not yet written.
    const int held = 2 * length + 4;
    // Left uninitialised: each is read into before it is used.
    std::vector<std::unique_ptr<uint8_t[]>> input;
    for (int i = 0; i < held; ++i)
        input.emplace_back(new uint8_t[frame_bytes]);
    std::unique_ptr<uint8_t[]> output(new uint8_t[frame_bytes]);
    std::deque<std::string> parameters;
    std::string parameter;
    hostsim::Image before, after;
    if (options.preview_frame >= 0)
        before = after = hostsim::Image(format.width, format.height, format.width);
    int read = 0, written = 0, dispatched = 0;
    bool ended = false;

    // Sends while the pipes take it, as long as `waiting` holds, or with `output` until the
    // next frame in order is coming; false when a process is gone.
    auto send_while = [&](const std::function<bool()> &waiting, bool output) {
        for (;;) {
            std::vector<pollfd> fds;
            std::vector<Process *> owners;
            for (Process &p : processes) {
                if (!send_some(p))
                    return false;
                if (!p.sends.empty()) {
                    fds.push_back(pollfd{p.job_fd, POLLOUT, 0});
                    owners.push_back(&p);
                }
            }
            if (!waiting())
                return true;
            const Process &owner = processes[(size_t)(written / length % count)];
            output = output && written < dispatched;
            if (output)
                fds.push_back(pollfd{owner.done_fd, POLLIN, 0});
            if (fds.empty())
                return true;
            const size_t watched = fds.size();
            if (interrupt_wake_fd() >= 0)
                fds.push_back(pollfd{interrupt_wake_fd(), POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0 && (errno != EINTR || interrupt_signal()))
                return false;
            if (interrupt_signal())
                return false;
            if (output && fds[watched - 1].revents)
                return true;
        }
    };
    // The earliest frame some process still has to be sent.
    auto sending = [&]() {
        int first = INT_MAX;
        for (const Process &p : processes)
            for (const Send &s : p.sends)
                if (s.frame >= 0)
                    first = std::min(first, s.frame);
        return first;
    };
    bool lost = false;

    // Reads frames up to `wanted` (or the stream's end).
    auto read_until = [&](int wanted) {
        while (!ended && read < wanted) {
            if (options.frames >= 0 && read >= options.frames) {
                ended = true;
                break;
            }
            // The slot's last frame must have gone out to every process that needs it.
            if (!send_while([&] { return sending() <= read - held; }, false)) {
                lost = true;
                return;
            }
            switch (reader.read_frame(parameter, input[(size_t)(read % held)].get())) {
            case Y4mReader::FRAME:
                parameters.push_back(parameter);
                ++read;
                break;
            case Y4mReader::END:
                ended = true;
                break;
            case Y4mReader::ERROR:
                ended = true;
                end.read_error = reader.error();
                break;
            }
        }
    };

    for (;;) {
        if (interrupt_signal())
            return stop(STATUS_INTERRUPTED, interrupt_text());
        // Hand out runs while their process has delivered its last one.
        for (;;) {
            Process &p = processes[(size_t)(dispatched / length % count)];
            if (written < p.end)
                break;
            read_until(dispatched + length + 1);  // the run and its next neighbour
            if (lost)
                return stop(STATUS_FILTER, failure_message(written, -1));
            if (dispatched >= read)
                break;
            p.job = run_job(dispatched, std::min(dispatched + length, read), read, next_frame);
            p.sends.push_back(Send{(const uint8_t *)&p.job, sizeof p.job, -1});
            for (int f = p.job.input_first; f < p.job.input_end; ++f)
                p.sends.push_back(Send{input[(size_t)(f % held)].get(), frame_bytes, f});
            p.end = p.job.end;
            dispatched = p.job.end;
        }
        if (written == dispatched)
            break;  // the stream has ended and every frame is written

        // Take the next frame in order from the process that has it, sending meanwhile.
        if (!send_while([] { return true; }, true))
            return stop(STATUS_FILTER, failure_message(written, -1));
        Process &p = processes[(size_t)(written / length % count)];
        FrameDone done;
        if (!read_message(p.done_fd, &done, sizeof done) || done.frame != written)
            return stop(STATUS_FILTER, failure_message(written, -1));
        if (done.outcome != FrameDone::OK)
            return stop(STATUS_FILTER, failure_message(written, done.outcome));
        if (!read_message(p.done_fd, output.get(), frame_bytes) ||
            (done.preview &&
             (!read_message(p.done_fd, before.pixels.data(), pixels * sizeof(PIXEL_YC)) ||
              !read_message(p.done_fd, after.pixels.data(), pixels * sizeof(PIXEL_YC)))))
            return stop(STATUS_FILTER, failure_message(written, -1));
        if (!writer.write_frame(parameters.front(), output.get(), frame_bytes, written))
            return stop(STATUS_OUTPUT, writer.error());
        parameters.pop_front();
        std::string error;
        if (done.preview &&
            !write_before_after_png(options.preview_file, before, after,
                                    preview_labels(written, options.settings), error)) {
            if (result.status == STATUS_DONE)
                result.status = STATUS_OUTPUT;
            result.messages.push_back(error);
        }
        ++written;
        ++result.frames_written;
        progress.update(result.frames_written);
    }
    stop_processes(processes, false);
    return end;
}

#endif

}  // namespace cli
