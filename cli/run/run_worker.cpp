#include "cli/run/run_worker.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#endif
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "simulator/host_simulator.h"
#include "cli/run/filter_run.h"
#include "cli/convert/frame_converter.h"
#include "cli/io/interrupt.h"
#include "cli/run/process_pipes.h"

namespace cli {

RunJob run_job(int first, int end, int stream_end, bool next_frame) {
    RunJob job;
    job.first = first;
    job.end = end;
    job.input_first = std::max(0, first - (next_frame ? 2 : 1));
    job.input_end = next_frame ? std::min(end + 1, stream_end) : end;
    return job;
}

namespace {

// Left uninitialised: every byte is written before it is read, and clearing would cost a
// pass over memory that the first frame touches anyway.
std::unique_ptr<uint8_t[]> frame_buffer(const PictureFormat &format) {
    return std::unique_ptr<uint8_t[]>(new uint8_t[format.frame_bytes()]);
}

// A run's frames as they came from the stream, converted to YC48 on first use. Three
// pictures suffice: frame n is filtered with n - 1 and n + 1 at most.
class RunSource : public hostsim::FrameSource {
  public:
    explicit RunSource(const PictureFormat &format) : format_(format), converter_(format) {}

    // Reads the job's frames from `fd`; false when the pipe ended early.
    bool receive(int fd, const RunJob &job) {
        first_ = job.input_first;
        end_ = job.input_end;
        const size_t frames = (size_t)std::max(0, end_ - first_);
        while (raw_.size() < frames)
            raw_.push_back(frame_buffer(format_));
        for (size_t i = 0; i < frames; ++i)
            if (!read_message(fd, raw_[i].get(), format_.frame_bytes()))
                return false;
        tags_[0] = tags_[1] = tags_[2] = -1;
        return true;
    }

    const hostsim::Image *frame(int n) override {
        if (n < first_ || n >= end_)
            return nullptr;
        size_t slot = (size_t)(n % 3);
        if (tags_[slot] != n) {
            tags_[slot] = -1;  // a failed conversion must not leave a tag behind
            converter_.to_yc48(raw_[(size_t)(n - first_)].get(), images_[slot]);
            tags_[slot] = n;
        }
        return &images_[slot];
    }
    int frame_count() const override { return end_; }

  private:
    PictureFormat format_;
    FrameConverter converter_;
    std::vector<std::unique_ptr<uint8_t[]>> raw_;
    hostsim::Image images_[3];
    int tags_[3] = {-1, -1, -1};
    int first_ = 0, end_ = 0;
};

#if !defined(_WIN32)
// Keeps only the two pipe ends and stderr: the streams (standard input and output
// included) are the main process's, and a copy held here would keep a pipe from ending.
void close_inherited(int job_fd, int done_fd) {
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        if (null > 2)
            ::close(null);
    }
    const int limit = (int)std::min<long>(sysconf(_SC_OPEN_MAX), 65536);
    for (int fd = 3; fd < limit; ++fd)
        if (fd != job_fd && fd != done_fd)
            ::close(fd);
}
#endif

}  // namespace

void run_worker(int job_fd, int done_fd, const PictureFormat &format, const Settings &settings,
                long long preview_frame) {
#if defined(_WIN32)
    (void)job_fd, (void)done_fd, (void)format, (void)settings, (void)preview_frame;
    std::abort();
#else
    // Ctrl-C reaches the whole process group: the main process decides what it means and
    // ends this one. If the main process dies, this one goes with it.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    forget_interrupts();
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    close_inherited(job_fd, done_fd);
    const size_t pixels = (size_t)format.width * (size_t)format.height;
    int last = -1;     // the last frame this instance filtered
    int unsent = 0;    // the first frame of the run not yet sent back
    try {
        Settings one = settings;
        one.threads = 1;  // the processes share the cores; the plug-in's own thread would compete
        hostsim::HostSimulator host(GetFilterTable);
        apply_settings(host, one);
        host.init();
        RunSource source(format);
        host.set_source(&source);
        host.keep_scratch(true);
        host.share_input(true);
        FrameConverter converter(format);
        std::vector<std::unique_ptr<uint8_t[]>> out;
        hostsim::Image before, after;

        RunJob job;
        while (read_message(job_fd, &job, sizeof job) && source.receive(job_fd, job)) {
            unsent = job.first;
            bool ok = true;
            if (settings.next_frame && job.first > 0 && last != job.first - 1)
                ok = host.process(job.first - 1);  // fills the map store; the picture is not used
            // The whole run is filtered before any of it is sent: the main process takes
            // the frames in stream order, and this process may be a run ahead of it.
            int n = job.first;
            for (; ok && n < job.end; ++n) {
                if (!host.process(n)) {
                    ok = false;
                    break;
                }
                const FILTER_PROC_INFO &info = host.last_info();
                size_t i = (size_t)(n - job.first);
                while (out.size() <= i)
                    out.push_back(frame_buffer(format));
                converter.from_yc48(info.ycp_edit, info.max_w, out[i].get());
                if (n == preview_frame) {
                    const PIXEL_YC *input = source.frame(n)->pixels.data();
                    before.pixels.assign(input, input + pixels);
                    after.pixels.assign(info.ycp_edit, info.ycp_edit + pixels);
                }
                last = n;
            }
            for (int m = job.first; m < n; ++m) {
                FrameDone done{m, FrameDone::OK, m == preview_frame ? 1 : 0};
                // Lent, not copied: the buffers stay as they are until the main process
                // has taken the whole run, since it sends the next run only then.
                const uint8_t *frame = out[(size_t)(m - job.first)].get();
                if (!write_message(done_fd, &done, sizeof done) ||
                    !lend_message(done_fd, frame, format.frame_bytes()))
                    _exit(0);
                if (done.preview &&
                    (!write_message(done_fd, before.pixels.data(), pixels * sizeof(PIXEL_YC)) ||
                     !write_message(done_fd, after.pixels.data(), pixels * sizeof(PIXEL_YC))))
                    _exit(0);
                unsent = m + 1;
            }
            if (!ok) {
                FrameDone done{n, FrameDone::REFUSED, 0};
                write_message(done_fd, &done, sizeof done);
                _exit(0);
            }
        }
    } catch (const std::bad_alloc &) {
        FrameDone done{unsent, FrameDone::OUT_OF_MEMORY, 0};
        write_message(done_fd, &done, sizeof done);
    }
    // No destructors, no exit handlers: the main process owns the streams and their buffers.
    _exit(0);
#endif
}

}  // namespace cli
