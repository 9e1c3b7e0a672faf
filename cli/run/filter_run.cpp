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

#include "cli/command/message_text.h"
#include "cli/convert/frame_converter.h"
#include "cli/io/interrupt.h"
#include "cli/preview/png_preview.h"
#include "bands/band_scheduler.h"
#include "cli/run/core_binding.h"
#include "cli/run/frame_ring.h"
#include "cli/run/memory_limit.h"
#include "cli/run/stream_stages.h"
#include "cli/y4m/stream_hints.h"
#include "cli/y4m/y4m_reader.h"
#include "cli/y4m/y4m_writer.h"

namespace cli {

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

size_t rows_bytes(const PictureFormat &format, int band_rows);

// The memory a run takes besides the first frame's buffer: the stream's frames held
// (those the bands read, the one on its way in, the two being filled and the one being
// written), the frames held back behind a --context chunk, the motion maps, a preview's two
// pictures and the first thread's rows. The same at every thread count: more threads run only
// where their cost (thread_bytes) fits beside it.
size_t run_bytes(const PictureFormat &format, bool preview, int band_rows, long long held) {
    const size_t picture = (size_t)format.width * (size_t)format.height * sizeof(PIXEL_YC);
    const size_t maps = 2 * ((size_t)format.height + 1) * (size_t)format.width * 4;
    return (FrameRing::SLOTS + 3 + (size_t)held) * format.frame_bytes() +
           (preview ? 2 : 0) * picture + maps + rows_bytes(format, band_rows);
}

// One thread's rows (BandMemory): a band with the widest low-pass halo in the editor's
// format twice (as made from the samples and as filtered), the motion cross's rows of two
// neighbours, the band's two motion planes, and the converter's rows.
size_t rows_bytes(const PictureFormat &format, int band_rows) {
    const size_t width = (size_t)format.width + 64;  // with the rows' alignment
    const size_t rows = (size_t)band_rows;
    return (2 * (rows + 14) + 2 * (rows + 2)) * width * sizeof(PIXEL_YC) +
           2 * (rows + 3) * width * sizeof(int16_t) + 8 * width * sizeof(int32_t);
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
// exist) before frame n is planned, since its picture may depend on it. The bands run on a
// scheduler with no barrier between frames: while this thread reads frame n + 1, plans
// frame n and writes frame n - 1, the other threads go on with the bands of frames n - 1
// and n. Reading and writing have threads of their own where the run has threads.
//
// Frames are numbered here from the first one read; `skipped` frames before it were passed
// over. Every frame read may serve its neighbours, but only the frames the run writes are
// filtered, and of them a progressive one passes through under --only-interlaced: what
// the core sees of its neighbours is the same as in a whole run, so every frame written is
// the whole run's.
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
    bool input_is_file = false;  // a regular file, whose reads do not stall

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
    // Whether the samples of a frame as read go back where the filter left its picture
    // alone: for interlaced 4:2:0 colour (FrameConverter::from_yc48_rows), and for frames
    // that pass through.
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
        FrameRing ring(format);
        switch (reader.next(ring.slot(0))) {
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
        // Bands are largest at one thread; each thread is counted with the largest.
        const int widest = widest_band(band_starts(converters, format.height, jobs_per_frame(1)));
        const size_t need = run_bytes(format, options.preview_frame >= 0, widest,
                                      options.context_after);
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
        const std::vector<int> bands =
            band_starts(converters, format.height, jobs_per_frame(threads));
        const int band_rows = widest_band(bands);
        CoreBinding core(options.settings, ring);
        std::vector<std::unique_ptr<BandMemory>> memory;
        for (int i = 0; i < threads; ++i)
            memory.emplace_back(new BandMemory(band_rows, format.width));
        FrameWriter frames_out(writer, progress);
        // Reading and writing on threads of their own, so that this thread never holds up
        // the next frame's bands in a read (measured on two cores: 14% faster than reading
        // here). Without a wake descriptor only the thread a signal lands on hears of it:
        // reads and writes then stay on this one, where the signal breaks them off.
        if (threads > 1 && waits_can_be_woken()) {
            reader.start_thread();
            frames_out.start_thread();
        }
        try {
            frames(reader, frames_out, core, ring, converters, memory, bands);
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
    // up little, and small enough that a band's rows, made from the samples, filtered and
    // converted back, stay in the cache throughout (16 rows: about 1 MiB a thread at 1080p,
    // as fast as 32 or 64).
    int jobs_per_frame(int count) const {
        const int by_threads = count > 1 ? 4 * count : 1;
        return std::max(by_threads, format.height / BAND_ROWS);
    }
    static constexpr int BAND_ROWS = 16;

    // What the bands of one frame work from and into.
    struct FrameWork {
        int n = 0;
        SlicePlan plan;
        const FrameConverter *converter = nullptr;  // the frame's own
        const uint8_t *samples = nullptr;
        struct Neighbour {
            const uint8_t *samples;  // null: the map job has no other frame
            const FrameConverter *converter;
        } neighbours[2] = {};
        bool keep_read = false;
        RawFrame out;
        YcPicture *after = nullptr;  // the preview's filtered picture, if it is this frame
    };

    void frames(FrameReader &reader, FrameWriter &frames_out, CoreBinding &core, FrameRing &ring,
                const FrameConverter *converters, std::vector<std::unique_ptr<BandMemory>> &memory,
                const std::vector<int> &bands) {
        // Frames [0, have) are in; `total` is the stream's length once known.
        int have = 1, total = -1;
        // Per ring slot, what the frame's picture is.
        bool fields[FrameRing::SLOTS] = {}, through[FrameRing::SLOTS] = {};
        auto classify = [&](int n) {
            const FrameKind kind = frame_kind(header_interlace, ring.slot(n).parameters);
            fields[n % FrameRing::SLOTS] = interlaced(kind);
            through[n % FrameRing::SLOTS] = passes_through(kind);
        };
        auto converter_of = [&](int n) { return &converters[fields[n % FrameRing::SLOTS] ? 1 : 0]; };
        classify(0);
        // Frame `have` into the ring; false at the end or on a failure.
        auto take = [&]() {
            switch (reader.next(ring.slot(have))) {
            case Y4mReader::FRAME:
                classify(have);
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

        YcPicture after;
        // Frames after a --context chunk's last are known only once the stream has shown
        // as many more: until then the frames written wait here.
        std::deque<std::pair<RawFrame, int>> held;
        FrameWork work[2];  // the frames given to the bands, by their count so far
        auto band = [&](int j, int b, int thread) {
            FrameWork &w = work[j % 2];
            const SlicePlan &plan = w.plan;
            const int first = bands[(size_t)b], last = bands[(size_t)b + 1];
            BandMemory &m = *memory[(size_t)thread];
            const BandRows at = slices_band_rows(&plan, first, last);
            w.converter->to_yc48_rows(w.samples, m.edit.get(), plan.max_w, at.edit_top,
                                      at.edit_end, m.convert);
            BandPictures pictures{m.edit.get(), {nullptr, nullptr}};
            for (int i = 0; i < plan.maps.count; ++i)
                if (w.neighbours[i].samples) {
                    w.neighbours[i].converter->to_yc48_rows(w.neighbours[i].samples,
                                                            m.other[i].get(), plan.max_w,
                                                            at.map_top, at.map_end, m.convert);
                    pictures.other[i] = m.other[i].get();
                }
            const PIXEL_YC *rows = slices_run_rows(&plan, first, last, &pictures, m.slice.get());
            const PIXEL_YC *source = m.edit.get() + (size_t)(first - at.edit_top) * plan.max_w;
            w.converter->from_yc48_rows(rows, plan.max_w, w.out.data.data(), first, last,
                                        m.convert, w.keep_read ? source : nullptr,
                                        w.keep_read ? w.samples : nullptr);
            if (w.after)
                for (int y = first; y < last; ++y)
                    std::copy(rows + (size_t)(y - first) * (size_t)plan.max_w,
                              rows + (size_t)(y - first) * (size_t)plan.max_w + plan.w,
                              w.after->pixels.begin() + (ptrdiff_t)y * w.after->stride);
        };
        BandScheduler scheduler(threads, (int)bands.size() - 1, band, keep_signals_off_this_thread);

        // Frame n, filtered into `out` or passing through: the preview, then the writer.
        // False when writing failed.
        auto put = [&](int n, RawFrame &out, bool filtered) {
            const uint8_t *as_read = ring.slot(n).data.data();
            if (skipped + n == options.preview_frame) {
                preview_written = true;
                std::string error;
                YcPicture before(format.width, format.height, format.width);
                converter_of(n)->to_yc48_rows(as_read, before.pixels.data(), before.stride, 0,
                                              format.height, memory[0]->convert);
                if (!filtered)  // passed through: the picture as it came in
                    after = before;
                if (!write_before_after_png(options.preview_file, before, after,
                                            preview_labels(n, options.settings), error))
                    fail(result, STATUS_OUTPUT, error);
                after = YcPicture();
            }
            if (!filtered) {
                out.data.resize(format.frame_bytes());
                std::copy(as_read, as_read + format.frame_bytes(), out.data.begin());
            }
            out.parameters = ring.slot(n).parameters;
            int put_n = n;
            if (options.context_after > 0) {
                held.emplace_back(std::move(out), n);
                out = RawFrame();
                if ((long long)held.size() <= options.context_after)
                    return true;
                out = std::move(held.front().first);
                put_n = held.front().second;
                held.pop_front();
            }
            if (!frames_out.put(out, (int)(skipped + put_n))) {
                stop(STATUS_OUTPUT, frames_out.error());
                return false;
            }
            return true;
        };

        int given = 0;     // frames given to the bands so far
        int pending = -1;  // the one given last, while not yet put
        // Waits for the pending frame's bands and puts it.
        auto flush = [&]() {
            if (pending < 0)
                return true;
            FrameWork &w = work[pending % 2];
            current = w.n;
            pending = -1;
            scheduler.finish(given - 1);
            return put(w.n, w.out, true);
        };
        RawFrame through_out;  // a frame passing through, on its way to the writer
        for (int n = 0; !stopped && (total < 0 || n < total); ++n) {
            current = n;
            if (interrupt_signal()) {
                stop(STATUS_INTERRUPTED, interrupt_text());
                break;
            }
            // Frame n + 1 comes in before frame n is planned. The frame given to the bands
            // before goes out first unless frame n + 1 is at hand (read ahead, or in a
            // regular file), so that a slow or stalled input holds back no frame it could
            // have.
            if (total < 0 && have == n + 1) {
                if (!reader.ready() && !input_is_file && !flush())
                    return;
                take();
            }
            if (stopped)
                break;
            const bool written = writes(n), filtered = written && !through[n % FrameRing::SLOTS];
            if (!filtered) {
                // Nothing for the bands: the frames before go out first.
                if (!flush())
                    return;
                if (written && !put(n, through_out, false))
                    return;
                continue;
            }
            ring.show(n - 1, have);
            const int j = given;
            FrameWork &w = work[j % 2];
            if (!core.plan(n, w.plan)) {
                // The core refuses a frame only when its maps cannot be had.
                stop(STATUS_FILTER, "frame " + std::to_string(skipped + n) + ": out of memory");
                break;
            }
            w.n = n;
            w.converter = converter_of(n);
            w.samples = ring.slot(n).data.data();
            w.keep_read = keeps_read();
            for (int i = 0; i < 2; ++i) {
                const int k = i < w.plan.maps.count ? w.plan.maps.jobs[i].other_frame : NO_FRAME;
                w.neighbours[i] = k >= 0 ? FrameWork::Neighbour{ring.slot(k).data.data(), converter_of(k)}
                                         : FrameWork::Neighbour{nullptr, nullptr};
            }
            w.out.data.resize(format.frame_bytes());
            w.after = nullptr;
            if (skipped + n == options.preview_frame) {
                after = YcPicture(format.width, format.height, format.width);
                w.after = &after;
            }
            const int before = pending;
            scheduler.publish(j);
            given = j + 1;
            pending = j;
            if (before >= 0) {
                // The frame before, while this one's bands may already run.
                FrameWork &b = work[before % 2];
                current = b.n;
                scheduler.finish(before);
                if (!put(b.n, b.out, true))
                    return;
                current = n;
            }
        }
        // The frame given last, unless writing is what failed.
        if (!(stopped && result.status == STATUS_OUTPUT))
            flush();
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
    loop.input_is_file = in_file.frames >= 0;
    try {
        loop.run(reader);
    } catch (const std::bad_alloc &) {
        loop.stop(STATUS_FILTER,
                  "frame " + std::to_string(loop.skipped + loop.current) + ": out of memory");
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
