#include "cli/run/filter_run.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "base/settings.h"
#include "cli/command/message_text.h"
#include "cli/convert/frame_converter.h"
#include "cli/io/interrupt.h"
#include "cli/preview/png_preview.h"
#include "cli/run/memory_limit.h"
#include "cli/run/slice_pool.h"
#include "cli/run/stream_stages.h"
#include "cli/y4m/y4m_reader.h"
#include "cli/y4m/y4m_writer.h"

namespace cli {

// Set before init, as the editor restores saved settings before it starts a filter.
void apply_settings(hostsim::HostSimulator &host, const Settings &s) {
    host.set_track(TRACK_TAP, (s.taps - 3) / 2, false);
    host.set_track(TRACK_TOP, s.top, false);
    host.set_track(TRACK_BOTTOM, s.bottom, false);
    host.set_track(TRACK_MOTION, s.motion, false);
    host.set_check(CHECK_SIMD, s.simd ? 1 : 0, false);
    host.set_check(CHECK_SHOW_MOTION, s.show_motion ? 1 : 0, false);
    host.set_check(CHECK_NEXT_FRAME, s.next_frame ? 1 : 0, false);
    host.set_check(CHECK_MAX, s.max ? 1 : 0, false);
    host.set_check(CHECK_MULTITHREAD, s.threads > 1 ? 1 : 0, false);
}

namespace {

void fail(RunResult &result, int status, const std::string &message) {
    if (result.status == STATUS_DONE)
        result.status = status;
    result.messages.push_back(message);
}

// The converted pictures the filter may ask for: frame n - 1, n and n + 1 while frame n is
// filtered, and frame n + 2 being converted meanwhile into the fourth slot.
class FrameRing : public hostsim::FrameSource {
  public:
    static constexpr int SLOTS = 4;

    explicit FrameRing(const PictureFormat &format) {
        for (hostsim::Image &slot : slots_)
            slot = hostsim::Image(format.width, format.height, format.width);
    }
    hostsim::Image &slot(int n) { return slots_[n % SLOTS]; }
    // The frames the filter may see now: [first, end).
    void show(int first, int end) {
        first_ = first;
        end_ = end;
    }
    const hostsim::Image *frame(int n) override {
        return n >= 0 && n >= first_ && n < end_ ? &slots_[n % SLOTS] : nullptr;
    }
    int frame_count() const override { return end_; }

  private:
    hostsim::Image slots_[SLOTS];
    int first_ = 0, end_ = 0;
};

// Bands of rows for `count` jobs: starts where the converter allows them, empty bands
// dropped, so a picture of fewer rows than jobs gets fewer bands.
std::vector<int> band_starts(const FrameConverter &converter, int height, int count) {
    std::vector<int> starts{0};
    for (int i = 1; i < count; ++i) {
        int y = (int)((long long)height * i / count);
        while (y < height && !converter.band_start_allowed(y))
            ++y;
        if (y > starts.back() && y < height)
            starts.push_back(y);
    }
    starts.push_back(height);
    return starts;
}

// The memory a run takes besides the first frame's buffer: the reader's and the writer's
// frames, the converted pictures, the plug-in's scratch picture and motion maps, and a
// preview's two pictures.
size_t run_bytes(const PictureFormat &format, bool preview) {
    const size_t picture = (size_t)format.width * (size_t)format.height * sizeof(PIXEL_YC);
    const size_t maps = 2 * ((size_t)format.height + 1) * (size_t)format.width * 4;
    return 3 * format.frame_bytes() + (FrameRing::SLOTS + 1 + (preview ? 2 : 0)) * picture + maps;
}

std::string mebibytes(size_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

bool write_preview(const std::string &path, const hostsim::Image &before,
                   const FILTER_PROC_INFO &info, const PreviewLabels &labels, std::string &error) {
    hostsim::Image after(info.w, info.h, info.max_w);
    std::copy(info.ycp_edit, info.ycp_edit + after.pixels.size(), after.pixels.begin());
    return write_before_after_png(path, before, after, labels, error);
}

// A pool of `threads`, or of as many as the system grants.
std::unique_ptr<SlicePool> make_pool(int threads) {
    for (;; threads = std::max(1, threads / 2)) {
        try {
            return std::unique_ptr<SlicePool>(new SlicePool(threads));
        } catch (const std::system_error &) {
            if (threads == 1)
                throw;
        }
    }
}

// The frames in order through one plug-in instance. Per frame n, one parallel phase filters
// frame n while the other threads convert frame n + 2 in bands, and a second converts the
// filtered picture back in bands; meanwhile the reader reads frame n + 3 and the writer
// writes frame n - 1. Frame n is filtered only once frame n + 1 is converted or known not to
// exist, since its picture may depend on it.
struct FrameLoop {
    const Options &options;
    const PictureFormat &format;
    Y4mWriter &writer;
    Progress &progress;
    RunResult &result;
    int threads;
    std::string read_error;  // the error that ended the stream, if any
    bool stopped = false;    // a failure stopped the run before the stream's end

    void run(Y4mReader &y4m) {
        FrameReader reader(y4m, options.frames);
        RawFrame in, spare, out;
        switch (reader.next(in)) {
        case Y4mReader::FRAME:
            break;
        case Y4mReader::END:
            return;
        case Y4mReader::ERROR:
            end_of_stream(reader.error());
            return;
        }
        // The first frame has proved the stream good; now the rest of the run's memory.
        const size_t need = run_bytes(format, options.preview_frame >= 0);
        const MemoryRoom room = memory_room();
        if (need > room.bytes) {
            stop(STATUS_FILTER, "frame 0: out of memory: the run needs " + mebibytes(need) +
                                    " more, and " + room.what + " leaves " +
                                    mebibytes(room.bytes));
            return;
        }
        hostsim::HostSimulator host(GetFilterTable);
        if (!host.ok()) {
            stop(STATUS_FILTER, "cannot load the filter: " + host.error());
            return;
        }
        Options one = options;
        one.settings.threads = threads;
        apply_settings(host, one.settings);
        host.init();
        FrameRing ring(format);
        host.set_source(&ring);
        host.keep_scratch(true);
        host.share_input(true);
        const FrameConverter converter(format);
        out.data.resize(format.frame_bytes());

        std::unique_ptr<SlicePool> pool = make_pool(threads);
        const int workers = pool->threads();
        std::vector<ConvertScratch> scratch((size_t)workers);
        const std::vector<int> bands = band_starts(converter, format.height, 2 * workers);
        FrameWriter frames_out(writer, progress);
        if (workers > 1) {
            spare.data.resize(format.frame_bytes());
            if (!reader.start_thread(spare))
                spare.data = std::vector<uint8_t>();
            frames_out.start_thread();
        }
        try {
            frames(reader, frames_out, host, ring, converter, *pool, scratch, bands, in, out);
        } catch (const std::bad_alloc &) {
            stop(STATUS_FILTER, "frame " + std::to_string(current) + ": out of memory");
        }
        if (!stopped || result.status != STATUS_OUTPUT) {
            if (!frames_out.drain())
                stop(STATUS_OUTPUT, frames_out.error());
        }
        result.frames_written = frames_out.written();
        reader.stop();
    }

    int current = 0;  // the frame being filtered, for messages

    void frames(FrameReader &reader, FrameWriter &frames_out, hostsim::HostSimulator &host,
                FrameRing &ring, const FrameConverter &converter, SlicePool &pool_,
                std::vector<ConvertScratch> &scratch, const std::vector<int> &bands, RawFrame &in,
                RawFrame &out) {
        SlicePool *pool = &pool_;
        const int band_count = (int)bands.size() - 1;
        // A job's failure (memory, in practice), taken back to this thread.
        std::exception_ptr failure;
        std::mutex failure_lock;
        auto guarded = [&](const SlicePool::Job &job) {
            return [&, job](int i, int thread) {
                try {
                    job(i, thread);
                } catch (...) {
                    std::lock_guard<std::mutex> hold(failure_lock);
                    if (!failure)
                        failure = std::current_exception();
                }
            };
        };
        auto rethrow = [&] {
            if (failure)
                std::rethrow_exception(failure);
        };

        // Frames [0, converted) are converted; `total` is the stream's length once known.
        int converted = 0, total = -1;
        std::string parameters[FrameRing::SLOTS];
        // Takes the next frame into `in`; false at the end or on a failure.
        auto take = [&]() {
            switch (reader.next(in)) {
            case Y4mReader::FRAME:
                return true;
            case Y4mReader::END:
                total = converted;
                return false;
            case Y4mReader::ERROR:
                // A read the signal cut off is no end of the stream.
                if (interrupt_signal())
                    stop(STATUS_INTERRUPTED, interrupt_text());
                else
                    total = converted, end_of_stream(reader.error());
                return false;
            }
            return false;
        };
        auto convert_in = [&](int job, int thread) {
            const int band = job;
            converter.to_yc48_rows(in.data.data(), ring.slot(converted).pixels.data(),
                                   format.width, bands[(size_t)band], bands[(size_t)band + 1],
                                   scratch[(size_t)thread]);
        };
        // Frame 0 is in; frame 1 is taken and converted before frame 0 is filtered.
        for (int first = 0; first < 2 && total < 0 && !stopped; ++first) {
            pool->execute(guarded(convert_in), band_count);
            rethrow();
            parameters[converted % FrameRing::SLOTS] = in.parameters;
            ++converted;
            if (first == 0)
                take();
        }

        for (int n = 0; !stopped && (total < 0 || n < total); ++n) {
            current = n;
            if (interrupt_signal()) {
                stop(STATUS_INTERRUPTED, interrupt_text());
                break;
            }
            // Frame n + 2 comes in while frame n is filtered.
            const bool more = total < 0 && converted == n + 2 && take();
            if (stopped)
                break;
            ring.show(n - 1, std::min(converted, n + 2));
            BOOL filtered = TRUE;
            auto phase = [&](int job, int thread) {
                if (job == 0)
                    filtered = host.process(n);
                else
                    convert_in(job - 1, thread);
            };
            pool->execute(guarded(phase), more ? 1 + band_count : 1);
            rethrow();
            if (more) {
                parameters[converted % FrameRing::SLOTS] = in.parameters;
                ++converted;
            }
            if (!filtered) {
                stop(STATUS_FILTER, "frame " + std::to_string(n) +
                                        ": the filter refused the frame (out of memory?)");
                break;
            }
            const FILTER_PROC_INFO &info = host.last_info();
            auto convert_out = [&](int band, int thread) {
                const int first = bands[(size_t)band];
                converter.from_yc48_rows(info.ycp_edit + (size_t)first * (size_t)info.max_w,
                                         info.max_w, out.data.data(), first,
                                         bands[(size_t)band + 1], scratch[(size_t)thread]);
            };
            pool->execute(guarded(convert_out), band_count);
            rethrow();
            if (n == options.preview_frame) {
                std::string error;
                if (!write_preview(options.preview_file, ring.slot(n), info,
                                   preview_labels(n, options.settings), error))
                    fail(result, STATUS_OUTPUT, error);
            }
            out.parameters = parameters[n % FrameRing::SLOTS];
            if (!frames_out.put(out, n)) {
                stop(STATUS_OUTPUT, frames_out.error());
                break;
            }
            if (out.data.size() != format.frame_bytes())
                out.data.resize(format.frame_bytes());  // the writer's first empty buffer
        }
    }

    void stop(int status, const std::string &message) {
        if (stopped)
            return;
        stopped = true;
        fail(result, status, message);
    }
    void end_of_stream(const std::string &error) { read_error = error; }
};

}  // namespace

int resolved_threads(int threads) {
    if (threads > 0)
        return threads;
#if defined(__linux__)
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(1, CPU_COUNT(&cpus));
#endif
    return (int)std::max(1u, std::thread::hardware_concurrency());
}

RunResult filter_stream(const Options &options, const std::string &input_name, InputStream &input,
                        const OutputOpener &open_output, Progress &progress) {
    RunResult result;
    Y4mReader reader(input);
    if (!reader.read_header()) {
        fail(result, STATUS_BAD_INPUT, input_name + ": " + reader.error());
        return result;
    }

    std::string error;
    OutputStream *output = open_output(error);
    if (!output) {
        fail(result, STATUS_OUTPUT, error);
        return result;
    }
    Y4mWriter writer(*output);
    StreamHeader filtered = reader.header();
    filtered.line = output_header_line(filtered);
    if (!writer.write_header(filtered)) {
        fail(result, STATUS_OUTPUT, writer.error());
        return result;
    }

    FrameLoop loop{options, reader.header().format, writer, progress, result,
                   std::min(resolved_threads(options.settings.threads), MAX_THREADS), "", false};
    try {
        loop.run(reader);
    } catch (const std::bad_alloc &) {
        loop.stop(STATUS_FILTER, "frame " + std::to_string(result.frames_written) +
                                     ": out of memory");
    }
    progress.finish(result.frames_written);

    if (!loop.read_error.empty() && !loop.stopped)
        fail(result, STATUS_BAD_INPUT,
             input_name + ": " + loop.read_error + " (" + frames_before(result.frames_written) +
                 ")");
    // Only a complete stream is finished; a failed one is left to its owner to abandon.
    if (result.status == STATUS_DONE && !writer.finish())
        fail(result, STATUS_OUTPUT, writer.error());
    if (options.preview_frame >= result.frames_written && result.status == STATUS_DONE)
        fail(result, STATUS_OUTPUT,
             "no preview written: frame " + std::to_string(options.preview_frame) +
                 " is past the end of the stream (" + count_text(result.frames_written, "frame") +
                 ")");
    return result;
}

}  // namespace cli
