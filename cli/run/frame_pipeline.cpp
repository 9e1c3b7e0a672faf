/*
 * Carries the run's frames from the reader, through the bands, to the writer. run() classifies
 * frame 0, starts a BandScheduler whose callback is run_band, and then loops in frames(). Each
 * pass reads one frame ahead with take(). It then either puts a passed-through frame, or plans the
 * frame into one of two FrameWork slots, publishes it, and only then finishes the frame published
 * before. pending_ names the one frame published but not yet put. put() sends each frame to the
 * preview and through HeldFrames before the writer, and every failure stops the run through
 * state_.
 */
#include "cli/run/frame_pipeline.h"

#include <algorithm>
#include <string>

#include "cli/io/interrupt.h"
#include "cli/preview/png_preview.h"

namespace cli {

FramePipeline::FramePipeline(const Options &options, const FrameSelection &selection,
                             const PictureFormat &format, const FrameConverter converters[2],
                             const RunBudget &budget, FrameRing &ring, ToolFilter &filter,
                             FrameReader &reader, FrameWriter &writer, RunState &state,
                             bool input_is_file)
    : options_(options), selection_(selection), format_(format), converters_(converters),
      bands_(budget.bands), threads_(budget.threads), ring_(ring), filter_(filter),
      reader_(reader), writer_(writer), state_(state), input_is_file_(input_is_file),
      held_(options.context_after) {
    // One BandMemory per thread, because run_band picks its memory by the thread number the
    // scheduler gives it; each holds band_rows rows of the frame's width.
    for (int i = 0; i < threads_; ++i)
        memory_.emplace_back(new BandMemory(budget.band_rows, format.width));
}

void FramePipeline::run() {
    classify(0);
    // bands_ holds band boundaries, so its size less one is the band count: band b covers rows
    // [bands_[b], bands_[b + 1]), e.g. {0, 540, 1080} gives two bands.
    BandScheduler scheduler(
        threads_, (int)bands_.size() - 1, [this](int j, int b, int thread) { run_band(j, b, thread); },
        keep_signals_off_this_thread);
    // The scheduler lives on this stack, so scheduler_ is cleared before the scheduler goes out of
    // scope.
    scheduler_ = &scheduler;
    frames();
    scheduler_ = nullptr;
}

void FramePipeline::frames() {
    RawFrame through_out;  // a frame passing through, on its way to the writer
    // total_ stays -1 until take() meets the end or a read error, so until then only a stop ends
    // the loop.
    for (int n = 0; !state_.stopped && (total_ < 0 || n < total_); ++n) {
        state_.current = n;
        if (interrupt_signal()) {
            state_.stop(STATUS_INTERRUPTED, interrupt_text());
            break;
        }
        // Frame n + 1 comes in before frame n is planned. The frame given to the bands before
        // goes out first unless frame n + 1 is at hand (read ahead, or in a regular file), so
        // that a slow or stalled input holds back no frame it could have.
        if (total_ < 0 && have_ == n + 1) {
            // With nothing ready and an input that may stall, the frame already given to the bands
            // is written first. A failed flush means writing failed.
            if (!reader_.ready() && !input_is_file_ && !flush())
                return;
            // At the stream's end take() sets total_ to have_, here n + 1, so the loop ends after
            // frame n.
            take();
        }
        if (state_.stopped)
            break;
        const bool written = selection_.writes(n);
        // classes_ is indexed by ring slot and was filled when the frame was taken.
        if (!written || classes_[n % FrameRing::SLOTS].through) {
            // Nothing for the bands: the frames before go out first.
            if (!flush())
                return;
            // through_out is reused for every passed-through frame, and put() copies the ring's
            // samples into it. Frames not written are read only to serve their neighbours.
            if (written && !put(n, through_out, false))
                return;
            continue;
        }
        // work_[j % 2] alternates, so the slot planned here is never that of frame j - 1, whose
        // bands may still run. Frame j - 2 was finished in the previous pass.
        const int j = given_;
        if (!plan(n, work_[j % 2])) {
            // The core refuses a frame only when its maps cannot be had.
            state_.stop(STATUS_FILTER,
                        "frame " + std::to_string(selection_.skipped() + n) + ": out of memory");
            break;
        }
        // The frame given before is finished only after this one is published, so this thread
        // writes it while the other threads start on frame j.
        const int before = pending_;
        scheduler_->publish(j);
        given_ = j + 1;
        pending_ = j;
        // The frame before, while this one's bands may already run.
        if (before >= 0) {
            if (!finish(before))
                return;
            // finish() pointed state_.current at the earlier frame; it goes back to the frame
            // being handled.
            state_.current = n;
        }
    }
    // The frame given last, unless writing is what failed.
    if (!(state_.stopped && state_.result.status == STATUS_OUTPUT))
        flush();
}

bool FramePipeline::take() {
    switch (reader_.next(ring_.slot(have_))) {
    case Y4mReader::FRAME:
        classify(have_);
        ++have_;
        return true;
    case Y4mReader::END:
        // The end fixes the length at the frames already in.
        total_ = have_;
        return false;
    case Y4mReader::ERROR:
        // A read that a signal cut off is no end of the stream: what would depend on the
        // frame it missed must not come out.
        if (interrupt_signal()) {
            state_.stop(STATUS_INTERRUPTED, interrupt_text());
        } else {
            // Any other read error also ends the stream at the frames already in. It keeps the
            // reader's message in state_ but does not stop the run.
            total_ = have_;
            state_.read_error = reader_.error();
        }
        return false;
    }
    return false;
}

void FramePipeline::classify(int n) {
    // Classified on arrival, while the slot holds this frame's FRAME-line parameters.
    classes_[n % FrameRing::SLOTS] = selection_.classify(ring_.slot(n).parameters);
}

const FrameConverter *FramePipeline::converter_of(int n) const {
    // Index 1 is the fields' converter, 0 the frames' own.
    return &converters_[classes_[n % FrameRing::SLOTS].fields ? 1 : 0];
}

bool FramePipeline::plan(int n, FrameWork &w) {
    // The filter may see frame n - 1 up to the last frame read; e.g. n = 5 with have_ = 7 shows
    // frames 4 to 6.
    ring_.show(n - 1, have_);
    if (!filter_.plan(n, w.plan))
        return false;
    w.n = n;
    w.converter = converter_of(n);
    w.samples = ring_.slot(n).data.data();
    w.keep_read = selection_.keeps_read();
    for (int i = 0; i < 2; ++i) {
        // A map job whose other frame is negative gets null samples, so run_band converts nothing
        // for it.
        const int k = i < w.plan.maps.count ? w.plan.maps.jobs[i].other_frame : NO_FRAME;
        w.neighbours[i] = k >= 0 ? FrameWork::Neighbour{ring_.slot(k).data.data(), converter_of(k)}
                                 : FrameWork::Neighbour{nullptr, nullptr};
    }
    // Sized once per frame; each band writes only its own rows of it.
    w.out.data.resize(format_.frame_bytes());
    w.after = nullptr;
    // preview_frame counts from the stream's start, hence skipped() is added.
    if (selection_.skipped() + n == options_.preview_frame) {
        after_ = YcPicture(format_.width, format_.height, format_.width);
        w.after = &after_;
    }
    return true;
}

void FramePipeline::run_band(int j, int b, int thread) {
    FrameWork &w = work_[j % 2];
    const SlicePlan &plan = w.plan;
    const int first = bands_[(size_t)b], last = bands_[(size_t)b + 1];
    BandMemory &m = *memory_[(size_t)thread];
    // The rows a band must convert reach beyond [first, last) where the filter reads neighbouring
    // rows.
    const BandRows at = slices_band_rows(&plan, first, last);
    w.converter->to_yc48_rows(w.samples, m.edit.get(), plan.max_w, at.edit_top, at.edit_end,
                              m.convert);
    BandPictures pictures{m.edit.get(), {nullptr, nullptr}};
    for (int i = 0; i < plan.maps.count; ++i)
        if (w.neighbours[i].samples) {
            w.neighbours[i].converter->to_yc48_rows(w.neighbours[i].samples, m.other[i].get(),
                                                    plan.max_w, at.map_top, at.map_end,
                                                    m.convert);
            pictures.other[i] = m.other[i].get();
        }
    const PIXEL_YC *rows = slices_run_rows(&plan, first, last, &pictures, m.slice.get());
    // The band's first row inside the edit buffer, which starts at edit_top; e.g. first 540 with
    // edit_top 536 is 4 rows in.
    const PIXEL_YC *source = m.edit.get() + (size_t)(first - at.edit_top) * plan.max_w;
    w.converter->from_yc48_rows(rows, plan.max_w, w.out.data.data(), first, last, m.convert,
                                w.keep_read ? source : nullptr,
                                w.keep_read ? w.samples : nullptr);
    // Bands copy disjoint rows into the preview picture, taking w pixels from each row of stride
    // max_w.
    if (w.after)
        for (int y = first; y < last; ++y)
            std::copy(rows + (size_t)(y - first) * (size_t)plan.max_w,
                      rows + (size_t)(y - first) * (size_t)plan.max_w + plan.w, w.after->row(y));
}

bool FramePipeline::finish(int j) {
    FrameWork &w = work_[j % 2];
    state_.current = w.n;
    // All of frame j's bands must be done before put() reads w.out.
    scheduler_->finish(j);
    return put(w.n, w.out, true);
}

bool FramePipeline::flush() {
    if (pending_ < 0)
        return true;
    const int j = pending_;
    // Cleared before finishing, so a failed write leaves nothing to be flushed again.
    pending_ = -1;
    return finish(j);
}

bool FramePipeline::put(int n, RawFrame &out, bool filtered) {
    // The preview sees frame n before HeldFrames may swap in an earlier frame.
    if (selection_.skipped() + n == options_.preview_frame)
        preview(n, filtered);
    if (!filtered) {
        // A passed-through frame is copied out, because its ring slot is taken by a later read.
        const uint8_t *as_read = ring_.slot(n).data.data();
        out.data.resize(format_.frame_bytes());
        std::copy(as_read, as_read + format_.frame_bytes(), out.data.begin());
    }
    out.parameters = ring_.slot(n).parameters;
    int put_n = n;
    // False means the frame was held back, not that anything failed. Otherwise out and put_n now
    // hold the frame that is due.
    if (!held_.pass(out, put_n))
        return true;
    if (!writer_.put(out, (int)(selection_.skipped() + put_n))) {
        state_.stop(STATUS_OUTPUT, writer_.error());
        return false;
    }
    return true;
}

void FramePipeline::preview(int n, bool filtered) {
    state_.preview_written = true;
    YcPicture before(format_.width, format_.height, format_.width);
    converter_of(n)->to_yc48_rows(ring_.slot(n).data.data(), before.pixels.data(), before.stride,
                                  0, format_.height, memory_[0]->convert);
    // A passed-through frame's "after" picture is the one it came in with.
    if (!filtered)  // passed through: the picture as it came in
        after_ = before;
    std::string error;
    if (!write_before_after_png(options_.preview_file, before, after_,
                                preview_labels(n, options_.settings), error))
        fail(state_.result, STATUS_OUTPUT, error);
    // Frees the picture once written.
    after_ = YcPicture();
}

}  // namespace cli
