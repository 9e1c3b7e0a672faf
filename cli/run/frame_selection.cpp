/*
 * Decides, from the options and the stream header, which frames a run reads, writes, converts as
 * fields and passes through. The constructor turns --range into skipped frames and a read limit.
 * writes(), classify() and keeps_read() answer per frame or per run, and HeldFrames delays written
 * frames by a fixed count.
 */
#include "cli/run/frame_selection.h"

#include <algorithm>
#include <cstring>

namespace cli {

FrameSelection::FrameSelection(const Options &options, const PictureFormat &format,
                               char header_interlace)
    : options_(options), format_(format), header_interlace_(header_interlace),
      limit_(options.frames) {
    if (options.range_first >= 0) {
        // One frame of context on each side is all the filter ever reads.
        skipped_ = std::max(0LL, options.range_first - 1);
        limit_ = limit_ < 0 ? options.range_last + 2 : std::min(limit_, options.range_last + 2);
    }
}

bool FrameSelection::writes(int n) const {
    const long long frame = skipped_ + n;
    if (options_.range_first >= 0)
        return frame >= options_.range_first && frame <= options_.range_last;
    // Without --range, the frames before context_before are read but not written.
    return frame >= options_.context_before;
}

FrameClass FrameSelection::classify(const std::string &parameters) const {
    const FrameKind kind = frame_kind(header_interlace_, parameters);
    return FrameClass{interlaced(kind), passes_through(kind)};
}

bool FrameSelection::interlaced(FrameKind kind) const {
    return options_.interlacing == Interlacing::YES ||
           (options_.interlacing == Interlacing::AUTO && kind == FrameKind::INTERLACED);
}

bool FrameSelection::passes_through(FrameKind kind) const {
    // Only under --only-interlaced, and only for a frame not treated as interlaced.
    return options_.only_interlaced &&
           (options_.interlacing == Interlacing::NO ||
            (options_.interlacing == Interlacing::AUTO && kind == FrameKind::PROGRESSIVE));
}

bool FrameSelection::keeps_read() const {
    const bool fields_possible =
        options_.interlacing == Interlacing::YES ||
        (options_.interlacing == Interlacing::AUTO && header_interlace_ &&
         std::strchr("tbm", header_interlace_));
    return options_.only_interlaced || (format_.chroma == Chroma::C420 && fields_possible);
}

bool HeldFrames::pass(RawFrame &frame, int &n) {
    // With no count, every frame goes straight on.
    if (count_ <= 0)
        return true;
    held_.emplace_back(std::move(frame), n);
    frame = RawFrame();
    // With count 2, the first two frames wait, and the third call gives back the first frame and
    // its number.
    if ((long long)held_.size() <= count_)
        return false;
    frame = std::move(held_.front().first);
    n = held_.front().second;
    held_.pop_front();
    return true;
}

}  // namespace cli
