// Which of the stream's frames a run reads, writes, filters and passes through, by --range,
// --context, --frames, --interlaced and --only-interlaced, and the frames it holds back
// behind a --context chunk.
//
// Frames are counted here from the first one read; `skipped()` frames before it are passed
// over. Every frame read may serve its neighbours, but only the frames the run writes are
// filtered, and of them a progressive one passes through under --only-interlaced: what the
// core sees of its neighbours is the same as in a whole run, so every frame written is the
// whole run's.
#pragma once

#include <deque>
#include <utility>

#include "cli/command/options.h"
#include "cli/y4m/y4m_format.h"
#include "cli/y4m/y4m_reader.h"

namespace cli {

// What a frame's picture is, and so what the run does with it when it writes it.
struct FrameClass {
    bool fields;   // interlaced: converted as two fields
    bool through;  // written as read, not filtered
};

class FrameSelection {
  public:
    // `header_interlace` is the stream header's I field (0 where it has none).
    FrameSelection(const Options &options, const PictureFormat &format, char header_interlace);

    // Frames passed over before the first one read, and the most read after them (-1: all).
    long long skipped() const { return skipped_; }
    long long read_limit() const { return limit_; }
    // Whether frame n (counted from the first read) is one the run writes; frames after a
    // --context chunk are written too, but held back (HeldFrames) until the stream shows
    // what they are.
    bool writes(int n) const;
    // A frame whose FRAME line carries `parameters`, by the stream and --interlaced.
    FrameClass classify(const std::string &parameters) const;
    // Whether the samples of a frame as read go back where the filter left its picture
    // alone: for interlaced 4:2:0 colour (FrameConverter::from_yc48_rows), and for frames
    // that pass through.
    bool keeps_read() const;

  private:
    bool interlaced(FrameKind kind) const;
    bool passes_through(FrameKind kind) const;

    const Options &options_;
    const PictureFormat &format_;
    char header_interlace_;
    long long skipped_ = 0;
    long long limit_ = -1;
};

// The frames written after a --context chunk's last are known only once the stream has shown
// as many more: until then they wait here, and the last of them never go out.
class HeldFrames {
  public:
    explicit HeldFrames(long long count) : count_(count) {}
    // Takes frame n from `frame` (which is left empty) and gives back in `frame` and `n` the
    // frame now due, if any: false while the frames wait.
    bool pass(RawFrame &frame, int &n);

  private:
    long long count_;
    std::deque<std::pair<RawFrame, int>> held_;
};

}  // namespace cli
