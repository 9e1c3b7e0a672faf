#include "cli/run/filter_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include "base/settings.h"
#include "cli/command/message_text.h"
#include "cli/convert/frame_converter.h"
#include "cli/io/interrupt.h"
#include "cli/preview/png_preview.h"
#include "cli/run/core_binding.h"
#include "cli/run/frame_ring.h"
#include "cli/run/memory_limit.h"
#include "cli/run/slice_pool.h"
#include "cli/run/stream_stages.h"
#include "cli/y4m/stream_hints.h"
#include "cli/y4m/y4m_reader.h"
#include "cli/y4m/y4m_writer.h"

namespace cli {

// Set before init, as the editor restores saved settings before it starts a filter.
void apply_settings(hostsim::HostSimulator &host, const Settings &settings) {
    const EditorValues values = editor_values(settings);
    for (int i = 0; i < TRACK_COUNT; ++i)
        host.set_track(i, values.track[i], false);
    for (int i = 0; i < CHECK_COUNT; ++i)
        host.set_check(i, values.check[i], false);
}

namespace {

void fail(RunResult &result, int status, const std::string &message) {
    if (result.status == STATUS_DONE)
        result.status = status;
    result.messages.push_back(message);
}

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

size_t rows_bytes(const PictureFormat &format, int band_rows);

// The memory a run takes besides the first frame's buffer, which then serves every frame
// read: the frame being converted back and the one the writer holds, the converted
// pictures, the motion maps, a preview's two pictures and the first thread's rows. The
// same at every thread count: more threads run only where their cost (thread_bytes) fits
// beside it.
size_t run_bytes(const PictureFormat &format, bool preview, int band_rows) {
    const size_t picture = (size_t)format.width * (size_t)format.height * sizeof(PIXEL_YC);
    const size_t maps = 2 * ((size_t)format.height + 1) * (size_t)format.width * 4;
    return 2 * format.frame_bytes() + (FrameRing::SLOTS + (preview ? 2 : 0)) * picture + maps +
           rows_bytes(format, band_rows);
}

// One thread's rows: a band with its halo in the editor's format, the band's two motion
// planes, and the converter's rows.
size_t rows_bytes(const PictureFormat &format, int band_rows) {
    const size_t width = (size_t)format.width + 64;  // with the rows' alignment
    return ((size_t)band_rows + 16) * width * sizeof(PIXEL_YC) +
           2 * ((size_t)band_rows + 3) * width * sizeof(int16_t) + 8 * width * sizeof(int32_t);
}

// What one more thread costs: its stack and its rows.
size_t thread_bytes(const PictureFormat &format, int band_rows) {
    return thread_stack_bytes() + rows_bytes(format, band_rows);
}


int widest_band(const std::vector<int> &starts) {
    int rows = 0;
    for (size_t b = 0; b + 1 < starts.size(); ++b)
        rows = std::max(rows, starts[b + 1] - starts[b]);
    return rows;
}

std::string mebibytes(size_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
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

// The frames in order through one filter core. Per frame n, one parallel phase filters
// frame n in bands, each band's rows converted back to the stream's format while they are
// still in the cache, while other jobs of the phase convert frame n + 2 in bands; meanwhile
// the reader reads frame n + 3 and the writer writes frame n - 1. Frame n is filtered only
// once frame n + 1 is converted or known not to exist, since its picture may depend on it.
struct FrameLoop {
    const Options &options;
    const PictureFormat &format;
    Y4mWriter &writer;
    Progress &progress;
    RunResult &result;
    int threads;
    std::string read_error;  // the error that ended the stream, if any
    bool stopped = false;    // a failure stopped the run before the stream's end
    int current = 0;         // the frame being filtered, for messages

    void run(Y4mReader &y4m) {
        FrameReader reader(y4m, options.frames);
        RawFrame in;
        switch (reader.next(in)) {
        case Y4mReader::FRAME:
            break;
        case Y4mReader::END:
            return;
        case Y4mReader::ERROR:
            read_error = reader.error();
            return;
        }
        // The first frame has proved the stream good; now the rest of the run's memory,
        // checked as a whole so that a run too large fails here at every thread count.
        const FrameConverter converter(format);
        // Bands are largest at one thread; each thread is counted with the largest.
        const int widest = widest_band(band_starts(converter, format.height, jobs_per_frame(1)));
        const size_t need = run_bytes(format, options.preview_frame >= 0, widest);
        const MemoryRoom room = memory_room();
        if (need > room.bytes) {
            stop(STATUS_FILTER, "frame 0: out of memory: the run needs " + mebibytes(need) +
                                    " more than " + room.what + " leaves");
            return;
        }
        // Threads beyond the first only as the picture is worth them (20000 frames of 16x8
        // took 0.15 s on one thread, 2.1 to 3.1 s on eight) and the room allows; the reader
        // and the writer each take a stack besides.
        const long long pixels = (long long)format.width * format.height;
        threads = (int)std::min<long long>(
            threads, std::max(1LL, pixels / std::max(1LL, options.pixels_per_thread)));
        if (room.bytes != SIZE_MAX && threads > 1) {
            const size_t spare = room.bytes - need, reader_writer = 2 * thread_stack_bytes();
            const size_t fit = spare > reader_writer
                                   ? (spare - reader_writer) / thread_bytes(format, widest)
                                   : 0;
            threads = (int)std::min<size_t>((size_t)threads, fit + 1);
        }
        const std::vector<int> bands = band_starts(converter, format.height, jobs_per_frame(threads));
        const int band_rows = widest_band(bands);
        FrameRing ring(format);
        CoreBinding core(options.settings, ring);
        std::unique_ptr<SlicePool> pool = make_pool(threads);
        const int workers = pool->threads();
        std::vector<ConvertScratch> scratch((size_t)workers);
        std::vector<std::unique_ptr<SliceScratch, void (*)(SliceScratch *)>> slices;
        for (int i = 0; i < workers; ++i) {
            slices.emplace_back(slice_scratch_create(band_rows, format.width),
                                slice_scratch_destroy);
            if (!slices.back())
                throw std::bad_alloc();
        }
        RawFrame out;
        out.data.resize(format.frame_bytes());
        FrameWriter frames_out(writer, progress);
        // Without a wake descriptor only the thread a signal lands on hears of it: reads
        // and writes then stay on this one, where the signal breaks them off.
        if (workers > 1 && waits_can_be_woken()) {
            reader.start_thread();
            frames_out.start_thread();
        }
        try {
            frames(reader, frames_out, core, ring, converter, *pool, scratch, slices, bands, in,
                   out);
        } catch (const std::bad_alloc &) {
            stop(STATUS_FILTER, "frame " + std::to_string(current) + ": out of memory");
        }
        // Every frame before a failure is written, unless writing is what failed.
        if (!stopped || result.status != STATUS_OUTPUT) {
            if (!frames_out.drain())
                stop(STATUS_OUTPUT, frames_out.error());
        }
        result.frames_written = frames_out.written();
        reader.stop();
    }

    // Bands per frame: enough for every thread to take several, so that a slow one holds
    // up little, and small enough that a band's rows stay in the cache between the filter
    // and the conversion back (measured on one thread at 1080: 64-row bands a quarter
    // faster than whole frames; 16 to 128 rows alike within the noise).
    int jobs_per_frame(int count) const {
        const int by_threads = count > 1 ? 4 * count : 1;
        return std::max(by_threads, format.height / BAND_ROWS);
    }
    static constexpr int BAND_ROWS = 64;

    void frames(FrameReader &reader, FrameWriter &frames_out, CoreBinding &core, FrameRing &ring,
                const FrameConverter &converter, SlicePool &pool,
                std::vector<ConvertScratch> &scratch,
                std::vector<std::unique_ptr<SliceScratch, void (*)(SliceScratch *)>> &slices,
                const std::vector<int> &bands, RawFrame &in, RawFrame &out) {
        const int band_count = (int)bands.size() - 1;
        // A job's failure (memory, in practice), taken back to this thread.
        std::exception_ptr failure;
        std::mutex failure_lock;
        auto run_jobs = [&](const SlicePool::Job &job, int count) {
            pool.execute(
                [&](int i, int thread) {
                    try {
                        job(i, thread);
                    } catch (...) {
                        std::lock_guard<std::mutex> hold(failure_lock);
                        if (!failure)
                            failure = std::current_exception();
                    }
                },
                count);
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
                // A read that a signal cut off is no end of the stream: what would depend on
                // the frame it missed must not come out.
                if (interrupt_signal()) {
                    stop(STATUS_INTERRUPTED, interrupt_text());
                } else {
                    total = converted;
                    read_error = reader.error();
                }
                return false;
            }
            return false;
        };
        auto convert_in = [&](int band, int thread) {
            converter.to_yc48_rows(in.data.data(), ring.slot(converted), ring.max_w(),
                                   bands[(size_t)band], bands[(size_t)band + 1],
                                   scratch[(size_t)thread]);
        };
        // Frame 0 is in; frame 1 is taken and converted before frame 0 is filtered. Once a
        // frame is converted its buffer goes back to the reader for the next one.
        for (int first = 0; first < 2 && total < 0 && !stopped; ++first) {
            run_jobs(convert_in, band_count);
            parameters[converted % FrameRing::SLOTS] = in.parameters;
            ++converted;
            reader.lend(in);
            if (first == 0)
                take();
        }

        hostsim::Image after;  // the preview frame's filtered picture
        for (int n = 0; !stopped && (total < 0 || n < total); ++n) {
            current = n;
            if (interrupt_signal()) {
                stop(STATUS_INTERRUPTED, interrupt_text());
                break;
            }
            // Frame n + 2 is converted while frame n is filtered when it has been read
            // already; otherwise frame n, which needs no more than frame n + 1, goes out
            // first, so that a slow or stalled input holds back no frame it could have.
            const bool more = total < 0 && converted == n + 2 && reader.ready() && take();
            if (stopped)
                break;
            ring.show(n - 1, std::min(converted, n + 2));
            SlicePlan plan;
            if (!core.plan(n, plan)) {
                // The core refuses a frame only when its maps cannot be had.
                stop(STATUS_FILTER, "frame " + std::to_string(n) + ": out of memory");
                break;
            }
            const bool preview = n == options.preview_frame;
            if (preview)
                after = hostsim::Image(format.width, format.height, format.width);
            if (more)
                parameters[converted % FrameRing::SLOTS] = in.parameters;
            // The conversion's bands come first, so that the input buffer can go back to the
            // reader while the filter's bands are still running.
            const int converting = more ? band_count : 0;
            std::atomic<int> converted_bands{0};
            auto phase = [&](int job, int thread) {
                if (job < converting) {
                    convert_in(job, thread);
                    if (++converted_bands == converting)
                        reader.lend(in);
                    return;
                }
                job -= converting;
                const int first = bands[(size_t)job], last = bands[(size_t)job + 1];
                const PIXEL_YC *rows = slices_run(&plan, first, last, slices[(size_t)thread].get());
                converter.from_yc48_rows(rows, plan.max_w, out.data.data(), first, last,
                                         scratch[(size_t)thread]);
                if (preview)
                    for (int y = first; y < last; ++y)
                        std::copy(rows + (size_t)(y - first) * (size_t)plan.max_w,
                                  rows + (size_t)(y - first) * (size_t)plan.max_w + plan.w,
                                  after.pixels.begin() + (ptrdiff_t)y * after.max_w);
            };
            run_jobs(phase, converting + band_count);
            if (more)
                ++converted;
            if (preview) {
                std::string error;
                hostsim::Image before(format.width, format.height, ring.max_w());
                std::copy(ring.slot(n), ring.slot(n) + before.pixels.size(), before.pixels.begin());
                if (!write_before_after_png(options.preview_file, before, after,
                                            preview_labels(n, options.settings), error))
                    fail(result, STATUS_OUTPUT, error);
                after = hostsim::Image();
            }
            out.parameters = parameters[n % FrameRing::SLOTS];
            if (!frames_out.put(out, n)) {
                stop(STATUS_OUTPUT, frames_out.error());
                break;
            }
            if (out.data.size() != format.frame_bytes())
                out.data.resize(format.frame_bytes());  // the writer's first empty buffer
            if (!more && total < 0 && converted == n + 2 && take()) {
                run_jobs(convert_in, band_count);
                parameters[converted % FrameRing::SLOTS] = in.parameters;
                ++converted;
                reader.lend(in);
            }
        }
    }

    void stop(int status, const std::string &message) {
        if (stopped)
            return;
        stopped = true;
        fail(result, status, message);
    }
};

}  // namespace

int resolved_threads(int threads) {
    if (threads > 0)
        return threads;
#if defined(__linux__)
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(1, CPU_COUNT(&cpus));
#elif defined(_WIN32)
    // The processors this process may run on (start /affinity, a job's limits).
    DWORD_PTR mine = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) && mine) {
        int count = 0;
        for (; mine; mine &= mine - 1)
            ++count;
        return count;
    }
#endif
    return (int)std::max(1u, std::thread::hardware_concurrency());
}

RunResult filter_stream(const Options &options, const std::string &input_name, InputStream &input,
                        const OutputOpener &open_output, Progress &progress) {
    RunResult result;
    Y4mReader reader(input);
    if (!reader.read_header()) {
        fail(result, STATUS_BAD_INPUT, input_name + ": " + reader.error());
        const std::string hint = reader.input_failed()
                                     ? std::string()
                                     : stream_hint(reader.start(), options.input == "-");
        if (!hint.empty())
            result.messages.push_back(hint);
        return result;
    }

    // A preview past the end of a file is refused before any output is made or filtered.
    const FileFrames in_file = progress.set_layout(reader.header().line.size(),
                                                   reader.header().format.frame_bytes());
    if (options.preview_frame >= 0 && in_file.frames >= 0 && options.preview_frame >= in_file.frames) {
        fail(result, STATUS_OUTPUT,
             "no preview written: frame " + std::to_string(options.preview_frame) +
                 " is past the end of the stream (" + (in_file.exact ? "" : "at most ") +
                 count_text(in_file.frames, "frame") + ")");
        return result;
    }

    const std::string margins = margins_note(options.settings, reader.header().format.height);
    if (!margins.empty())
        result.messages.push_back(margins);  // said, but no failure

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
                   std::min(resolved_threads(options.settings.threads), MAX_THREADS), {}, false, 0};
    try {
        loop.run(reader);
    } catch (const std::bad_alloc &) {
        loop.stop(STATUS_FILTER, "frame " + std::to_string(loop.current) + ": out of memory");
    }
    progress.finish(result.frames_written);

    if (!loop.read_error.empty() && !loop.stopped)
        fail(result, STATUS_BAD_INPUT,
             input_name + ": " + loop.read_error + frames_before_note(result.frames_written));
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
