#include "cli/run/filter_run.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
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

// Bands of rows for `count` jobs: starts where both converters allow them, empty bands
// dropped, so a picture of fewer rows than jobs gets fewer bands.
std::vector<int> band_starts(const FrameConverter *converters, int height, int count) {
    std::vector<int> starts{0};
    for (int i = 1; i < count; ++i) {
        int y = (int)((long long)height * i / count);
        while (y < height &&
               !(converters[0].band_start_allowed(y) && converters[1].band_start_allowed(y)))
            ++y;
        if (y > starts.back() && y < height)
            starts.push_back(y);
    }
    starts.push_back(height);
    return starts;
}

// The memory a run takes besides the first frame's buffer, which then serves every frame
// read: the frames kept as read until they are written, the frame being converted back and
// the one the writer holds, the frames held back behind a --context chunk, the converted
// pictures, the motion maps and a preview's two pictures. The threads' own rows are small and
// left out, so that the figure is the same at every count.
size_t run_bytes(const PictureFormat &format, bool preview, bool keep_read, long long held) {
    const size_t picture = (size_t)format.width * (size_t)format.height * sizeof(PIXEL_YC);
    const size_t maps = 2 * ((size_t)format.height + 1) * (size_t)format.width * 4;
    return (2 + (keep_read ? FrameRing::SLOTS : 0) + (size_t)held) * format.frame_bytes() +
           (FrameRing::SLOTS + (preview ? 2 : 0)) * picture + maps;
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
//
// Frames are numbered here from the first one read; `skipped` frames before it were passed
// over. Every frame read is converted and may serve its neighbours, but only the frames the
// run writes are filtered, and of them a progressive one passes through under
// --only-interlaced: what the core sees of its neighbours is the same as in a whole run, so
// every frame written is the whole run's.
struct FrameLoop {
    const Options &options;
    const PictureFormat &format;
    char header_interlace;  // the stream header's I field
    Y4mWriter &writer;
    Progress &progress;
    RunResult &result;
    int threads;
    std::string read_error;  // the error that ended the stream, if any
    bool stopped = false;    // a failure stopped the run before the stream's end
    int current = 0;         // the frame being filtered, for messages
    long long skipped = 0;   // frames before the first one read (--range)
    bool preview_written = false;
    long long frames_seen = 0;  // frames of the stream read, once it has ended

    // Whether frame n (counted from the first read) is one the run writes; frames after a
    // --context chunk are filtered and held back until the stream shows what they are.
    bool writes(int n) const {
        const long long frame = skipped + n;
        if (options.range_first >= 0)
            return frame >= options.range_first && frame <= options.range_last;
        return frame >= options.context_before;
    }
    // What frame n's picture is, by the stream and --interlaced.
    bool interlaced(FrameKind kind) const {
        return options.interlacing == Interlacing::YES ||
               (options.interlacing == Interlacing::AUTO && kind == FrameKind::INTERLACED);
    }
    // Whether frames are kept as read until written: for those that pass through, and for
    // interlaced 4:2:0 colour, whose samples go back as they came where the filter left
    // them (FrameConverter::from_yc48_rows).
    bool keeps_read() const {
        const bool fields_possible =
            options.interlacing == Interlacing::YES ||
            (options.interlacing == Interlacing::AUTO && header_interlace &&
             std::strchr("tbm", header_interlace));
        return options.only_interlaced || (format.chroma == Chroma::C420 && fields_possible);
    }
    bool passes_through(FrameKind kind) const {
        return options.only_interlaced &&
               (options.interlacing == Interlacing::NO ||
                (options.interlacing == Interlacing::AUTO && kind == FrameKind::PROGRESSIVE));
    }

    void run(Y4mReader &y4m) {
        long long limit = options.frames;
        if (options.range_first >= 0) {
            // One frame of context on each side is all the filter ever reads.
            skipped = std::max(0LL, options.range_first - 1);
            limit = limit < 0 ? options.range_last + 2 : std::min(limit, options.range_last + 2);
        }
        FrameReader reader(y4m, limit, skipped);
        RawFrame in;
        switch (reader.next(in)) {
        case Y4mReader::FRAME:
            break;
        case Y4mReader::END:
            frames_seen = y4m.frames_read();
            return;
        case Y4mReader::ERROR:
            read_error = reader.error();
            return;
        }
        // The first frame has proved the stream good; now the rest of the run's memory,
        // checked as a whole so that a run too large fails here at every thread count.
        PictureFormat frames_format = format, fields_format = format;
        frames_format.interlaced = false;
        fields_format.interlaced = true;
        const FrameConverter converters[2] = {FrameConverter(frames_format),
                                              FrameConverter(fields_format)};
        const std::vector<int> bands = band_starts(converters, format.height, jobs_per_frame());
        int band_rows = 0;
        for (size_t b = 0; b + 1 < bands.size(); ++b)
            band_rows = std::max(band_rows, bands[b + 1] - bands[b]);
        const size_t need = run_bytes(format, options.preview_frame >= 0, keeps_read(),
                                      options.context_after);
        const MemoryRoom room = memory_room();
        if (need > room.bytes) {
            stop(STATUS_FILTER, "frame 0: out of memory: the run needs " + mebibytes(need) +
                                    " more than " + room.what + " leaves");
            return;
        }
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
        if (workers > 1) {
            reader.start_thread();
            frames_out.start_thread();
        }
        try {
            frames(reader, frames_out, core, ring, converters, *pool, scratch, slices, bands, in,
                   out);
        } catch (const std::bad_alloc &) {
            stop(STATUS_FILTER, "frame " + std::to_string(skipped + current) + ": out of memory");
        }
        // Every frame before a failure is written, unless writing is what failed.
        if (!stopped || result.status != STATUS_OUTPUT) {
            if (!frames_out.drain())
                stop(STATUS_OUTPUT, frames_out.error());
        }
        result.frames_written = frames_out.written();
        reader.stop();
        frames_seen = y4m.frames_read();
    }

    // Bands per frame: enough for every thread to take several, so that a slow one holds
    // up little, and small enough that a band's rows stay in the cache between the filter
    // and the conversion back (measured on one thread at 1080: 64-row bands a quarter
    // faster than whole frames; 16 to 128 rows alike within the noise).
    int jobs_per_frame() const {
        const int by_threads = threads > 1 ? 4 * threads : 1;
        return std::max(by_threads, format.height / BAND_ROWS);
    }
    static constexpr int BAND_ROWS = 64;

    void frames(FrameReader &reader, FrameWriter &frames_out, CoreBinding &core, FrameRing &ring,
                const FrameConverter *converters, SlicePool &pool,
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
        // The frames as read, kept until written, and what each picture is.
        RawFrame raw[FrameRing::SLOTS];
        bool fields[FrameRing::SLOTS] = {};
        bool through[FrameRing::SLOTS] = {};
        // Frames after a --context chunk's last are known only once the stream has shown
        // as many more: until then the filtered frames wait here.
        std::deque<std::pair<RawFrame, int>> held;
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
        // What the next frame to convert is, before its bands run.
        auto classify = [&]() {
            const FrameKind kind = frame_kind(header_interlace, in.parameters);
            fields[converted % FrameRing::SLOTS] = interlaced(kind);
            through[converted % FrameRing::SLOTS] = passes_through(kind);
        };
        auto convert_in = [&](int band, int thread) {
            converters[fields[converted % FrameRing::SLOTS] ? 1 : 0].to_yc48_rows(
                in.data.data(), ring.slot(converted), ring.max_w(), bands[(size_t)band],
                bands[(size_t)band + 1], scratch[(size_t)thread]);
        };
        // The frame just converted is kept as read; the buffer it replaces, of a frame
        // written long ago, goes to the reader.
        const bool keep_read = keeps_read();
        auto keep_and_lend = [&]() {
            if (keep_read)
                std::swap(in, raw[converted % FrameRing::SLOTS]);
            else
                raw[converted % FrameRing::SLOTS].parameters = in.parameters;
            reader.lend(in);
        };
        // Frame 0 is in; frame 1 is taken and converted before frame 0 is filtered. Once a
        // frame is converted its buffer goes back to the reader for the next one.
        for (int first = 0; first < 2 && total < 0 && !stopped; ++first) {
            classify();
            run_jobs(convert_in, band_count);
            keep_and_lend();
            ++converted;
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
            // Frame n + 2 comes in while frame n is filtered.
            const bool more = total < 0 && converted == n + 2 && take();
            if (stopped)
                break;
            ring.show(n - 1, std::min(converted, n + 2));
            const int slot = n % FrameRing::SLOTS;
            const bool written = writes(n), filtered = written && !through[slot];
            SlicePlan plan;
            if (filtered && !core.plan(n, plan)) {
                stop(STATUS_FILTER, "frame " + std::to_string(skipped + n) +
                                        ": the filter refused the frame (out of memory?)");
                break;
            }
            const bool preview = written && skipped + n == options.preview_frame;
            if (preview)
                after = hostsim::Image(format.width, format.height, format.width);
            if (more)
                classify();
            // The conversion's bands come first, so that the input buffer can go back to the
            // reader while the filter's bands are still running.
            const int converting = more ? band_count : 0;
            std::atomic<int> converted_bands{0};
            const FrameConverter &back = converters[fields[slot] ? 1 : 0];
            const uint8_t *as_read = raw[slot].data.data();
            auto phase = [&](int job, int thread) {
                if (job < converting) {
                    convert_in(job, thread);
                    if (++converted_bands == converting)
                        keep_and_lend();
                    return;
                }
                job -= converting;
                const int first = bands[(size_t)job], last = bands[(size_t)job + 1];
                const PIXEL_YC *rows = slices_run(&plan, first, last, slices[(size_t)thread].get());
                back.from_yc48_rows(
                    rows, plan.max_w, out.data.data(), first, last, scratch[(size_t)thread],
                    keep_read ? ring.slot(n) + (size_t)first * (size_t)ring.max_w() : nullptr,
                    keep_read ? as_read : nullptr);
                if (preview)
                    for (int y = first; y < last; ++y)
                        std::copy(rows + (size_t)(y - first) * (size_t)plan.max_w,
                                  rows + (size_t)(y - first) * (size_t)plan.max_w + plan.w,
                                  after.pixels.begin() + (ptrdiff_t)y * after.max_w);
            };
            run_jobs(phase, converting + (filtered ? band_count : 0));
            if (more)
                ++converted;
            if (!written)
                continue;
            if (preview && !filtered)  // passed through: the picture as it came in
                std::copy(ring.slot(n), ring.slot(n) + after.pixels.size(), after.pixels.begin());
            if (preview) {
                preview_written = true;
                std::string error;
                hostsim::Image before(format.width, format.height, ring.max_w());
                std::copy(ring.slot(n), ring.slot(n) + before.pixels.size(), before.pixels.begin());
                if (!write_before_after_png(options.preview_file, before, after,
                                            preview_labels(n, options.settings), error))
                    fail(result, STATUS_OUTPUT, error);
                after = hostsim::Image();
            }
            if (!filtered)
                std::copy(as_read, as_read + format.frame_bytes(), out.data.begin());
            out.parameters = raw[slot].parameters;
            int put_n = n;
            if (options.context_after > 0) {
                held.emplace_back(std::move(out), n);
                out = RawFrame();
                if ((long long)held.size() <= options.context_after) {
                    out.data.resize(format.frame_bytes());
                    continue;
                }
                out = std::move(held.front().first);
                put_n = held.front().second;
                held.pop_front();
            }
            if (!frames_out.put(out, (int)(skipped + put_n))) {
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

    // Of a file's frames, the progress line counts those the run writes.
    FileFrames to_write = in_file;
    if (in_file.frames >= 0) {
        if (options.range_first >= 0)
            to_write.frames = std::min(in_file.frames, options.range_last + 1) - options.range_first;
        else
            to_write.frames -= options.context_before + options.context_after;
        to_write.frames = std::max(0LL, to_write.frames);
        progress.set_total(to_write);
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

    FrameLoop loop{options, reader.header().format, reader.header().interlace, writer, progress,
                   result, std::min(resolved_threads(options.settings.threads), MAX_THREADS),
                   {}};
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
    const bool chosen = options.range_first >= 0 || options.context_before > 0 ||
                        options.context_after > 0;
    if (chosen && result.status == STATUS_DONE && result.frames_written == 0)
        fail(result, STATUS_BAD_INPUT,
             input_name + ": no frame to write: the stream has " +
                 count_text(loop.frames_seen, "frame") +
                 (options.range_first >= 0
                      ? ", and --range starts at frame " + std::to_string(options.range_first)
                      : ", all of them --context"));
    if (options.preview_frame >= 0 && !loop.preview_written && result.status == STATUS_DONE)
        fail(result, STATUS_OUTPUT,
             "no preview written: frame " + std::to_string(options.preview_frame) +
                 (options.preview_frame >= loop.frames_seen
                      ? " is past the end of the stream (" +
                            count_text(loop.frames_seen, "frame") + ")"
                      : " is --context, not written"));
    return result;
}

}  // namespace cli
