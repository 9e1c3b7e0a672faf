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

// The memory a run takes besides the first frame's buffer: the stream's frames held
// (those the filter reads, the one on its way in, the one being filled and the one being
// written), the motion maps and a preview's two pictures. The threads' own rows are small
// and left out, so that the figure is the same at every count.
size_t run_bytes(const PictureFormat &format, bool preview) {
    const size_t picture = (size_t)format.width * (size_t)format.height * sizeof(PIXEL_YC);
    const size_t maps = 2 * ((size_t)format.height + 1) * (size_t)format.width * 4;
    return (FrameRing::SLOTS + 2) * format.frame_bytes() + (preview ? 2 : 0) * picture + maps;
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

// One thread's memory for bands: the frame's rows with the low-pass halo and each
// neighbour's rows for the motion maps, made from the stream's samples where they are
// used, and the filter's and the conversion's working rows. Small enough to stay in the
// cache, so that the editor's picture of a frame never goes to memory whole.
struct BandMemory {
    ConvertScratch convert;
    std::unique_ptr<SliceScratch, void (*)(SliceScratch *)> slice{nullptr, slice_scratch_destroy};
    std::unique_ptr<PIXEL_YC[]> edit, other[2];

    BandMemory(int band_rows, int width) {
        slice.reset(slice_scratch_create(band_rows, width));
        if (!slice)
            throw std::bad_alloc();
        // Left uninitialised: a band converts every row it reads before reading it.
        edit.reset(new PIXEL_YC[((size_t)band_rows + 2 * MAX_LOWPASS_HALO) * (size_t)width]);
        for (auto &rows : other)
            rows.reset(new PIXEL_YC[((size_t)band_rows + 2) * (size_t)width]);
    }
    static constexpr int MAX_LOWPASS_HALO = 7;  // 15 taps
};

// The frames in order through one filter core. Frame n is filtered in bands; each band
// makes the rows it reads from the stream's samples of frames n - 1 to n + 1 and converts
// its result back while both are still in the cache. Frame n + 1 is in (or known not to
// exist) before frame n is filtered, since its picture may depend on it; meanwhile frame
// n + 2 is read and frame n - 1 written: on threads of their own where the run has cores to
// spare, else as jobs beside the bands, so that two cores are not shared by four threads.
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
        FrameRing ring(format);
        switch (reader.next(ring.slot(0))) {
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
        const std::vector<int> bands = band_starts(converter, format.height, jobs_per_frame());
        int band_rows = 0;
        for (size_t b = 0; b + 1 < bands.size(); ++b)
            band_rows = std::max(band_rows, bands[b + 1] - bands[b]);
        const size_t need = run_bytes(format, options.preview_frame >= 0);
        const MemoryRoom room = memory_room();
        if (need > room.bytes) {
            stop(STATUS_FILTER, "frame 0: out of memory: the run needs " + mebibytes(need) +
                                    " more than " + room.what + " leaves");
            return;
        }
        CoreBinding core(options.settings, ring);
        std::unique_ptr<SlicePool> pool = make_pool(threads);
        const int workers = pool->threads();
        std::vector<std::unique_ptr<BandMemory>> memory;
        for (int i = 0; i < workers; ++i)
            memory.emplace_back(new BandMemory(band_rows, format.width));
        FrameWriter frames_out(writer, progress);
        // Measured on two cores: reading and writing as jobs beside the bands beat threads
        // of their own, which leave the pool's threads waiting for a core at each frame.
        const bool stages = workers > 2;
        if (stages) {
            reader.start_thread();
            frames_out.start_thread();
        }
        try {
            frames(reader, frames_out, stages, core, ring, converter, *pool, memory, bands);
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
    // up little, and small enough that a band's rows, made from the samples, filtered and
    // converted back, stay in the cache throughout.
    int jobs_per_frame() const {
        const int by_threads = threads > 1 ? 4 * threads : 1;
        return std::max(by_threads, format.height / BAND_ROWS);
    }
    static constexpr int BAND_ROWS = 16;

    void frames(FrameReader &reader, FrameWriter &frames_out, bool stages, CoreBinding &core,
                FrameRing &ring, const FrameConverter &converter, SlicePool &pool,
                std::vector<std::unique_ptr<BandMemory>> &memory, const std::vector<int> &bands) {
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

        // Frames [0, have) are in; `total` is the stream's length once known.
        int have = 1, total = -1;
        // Without stage threads: frame `have`, read beside the bands of the frame before.
        RawFrame incoming;
        Y4mReader::Result incoming_result = Y4mReader::FRAME;
        bool incoming_read = false;
        // Frame `have` into the ring; false at the end or on a failure.
        auto take = [&]() {
            Y4mReader::Result got;
            if (stages) {
                got = reader.next(ring.slot(have));
            } else {
                got = incoming_read ? incoming_result : reader.next(incoming);
                incoming_read = false;
                if (got == Y4mReader::FRAME)
                    std::swap(incoming, ring.slot(have));
            }
            switch (got) {
            case Y4mReader::FRAME:
                ++have;
                return true;
            case Y4mReader::END:
                total = have;
                return false;
            case Y4mReader::ERROR:
                // A read that a signal cut off is no end of the stream: what would depend on
                // the frame it missed must not come out.
                if (interrupt_signal()) {
                    stop(STATUS_INTERRUPTED, interrupt_text());
                } else {
                    total = have;
                    read_error = reader.error();
                }
                return false;
            }
            return false;
        };

        RawFrame out;
        // Without stage threads: the frame filtered last, written beside the next one's bands.
        RawFrame done;
        int done_n = -1;
        hostsim::Image after;  // the preview frame's filtered picture
        for (int n = 0; !stopped && (total < 0 || n < total); ++n) {
            current = n;
            if (interrupt_signal()) {
                stop(STATUS_INTERRUPTED, interrupt_text());
                break;
            }
            if (total < 0 && have == n + 1)
                take();
            if (stopped)
                break;
            ring.show(n - 1, have);
            SlicePlan plan;
            if (!core.plan(n, plan)) {
                stop(STATUS_FILTER, "frame " + std::to_string(n) +
                                        ": the filter refused the frame (out of memory?)");
                break;
            }
            const bool preview = n == options.preview_frame;
            if (preview)
                after = hostsim::Image(format.width, format.height, format.width);
            out.data.resize(format.frame_bytes());
            const uint8_t *samples = ring.slot(n).data.data();
            // The read and the write come first, so that they overlap the most bands.
            const bool read_beside = !stages && total < 0;
            const bool write_beside = done_n >= 0;
            const int beside = (int)read_beside + (int)write_beside;
            bool write_failed = false;
            auto phase = [&](int job, int thread) {
                if (job < beside) {
                    if (read_beside && job == 0)
                        incoming_result = reader.next(incoming);
                    else
                        write_failed = !frames_out.put(done, done_n);
                    return;
                }
                job -= beside;
                const int first = bands[(size_t)job], last = bands[(size_t)job + 1];
                BandMemory &m = *memory[(size_t)thread];
                const BandRows at = slices_band_rows(&plan, first, last);
                converter.to_yc48_rows(samples, m.edit.get(), plan.max_w, at.edit_top,
                                       at.edit_end, m.convert);
                BandPictures pictures{m.edit.get(), {nullptr, nullptr}};
                for (int i = 0; i < plan.maps.count; ++i) {
                    const int k = ring.frame_of(plan.maps.jobs[i].other);
                    if (k < 0)
                        continue;  // no neighbour: the map says "no motion"
                    converter.to_yc48_rows(ring.slot(k).data.data(), m.other[i].get(),
                                           plan.max_w, at.map_top, at.map_end, m.convert);
                    pictures.other[i] = m.other[i].get();
                }
                const PIXEL_YC *rows = slices_run_rows(&plan, first, last, &pictures, m.slice.get());
                converter.from_yc48_rows(rows, plan.max_w, out.data.data(), first, last,
                                         m.convert);
                if (preview)
                    for (int y = first; y < last; ++y)
                        std::copy(rows + (size_t)(y - first) * (size_t)plan.max_w,
                                  rows + (size_t)(y - first) * (size_t)plan.max_w + plan.w,
                                  after.pixels.begin() + (ptrdiff_t)y * after.max_w);
            };
            run_jobs(phase, beside + band_count);
            incoming_read = read_beside;
            if (write_failed) {
                stop(STATUS_OUTPUT, frames_out.error());
                break;
            }
            done_n = -1;
            if (preview) {
                std::string error;
                hostsim::Image before(format.width, format.height, format.width);
                converter.to_yc48_rows(samples, before.pixels.data(), before.max_w, 0,
                                       format.height, memory[0]->convert);
                if (!write_before_after_png(options.preview_file, before, after,
                                            preview_labels(n, options.settings), error))
                    fail(result, STATUS_OUTPUT, error);
                after = hostsim::Image();
            }
            out.parameters = ring.slot(n).parameters;
            if (stages) {
                if (!frames_out.put(out, n)) {
                    stop(STATUS_OUTPUT, frames_out.error());
                    break;
                }
            } else {
                std::swap(out, done);
                done_n = n;
            }
        }
        // The frame filtered last, unless writing is what failed.
        if (done_n >= 0 && !(stopped && result.status == STATUS_OUTPUT) &&
            !frames_out.put(done, done_n))
            stop(STATUS_OUTPUT, frames_out.error());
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
        loop.stop(STATUS_FILTER, "frame " + std::to_string(result.frames_written) +
                                     ": out of memory");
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
