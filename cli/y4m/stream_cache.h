// The frame cache between the stream and the plug-in: it holds, as YC48 pictures, the
// frames the filter may ask for while frame n is processed (n - 1, n and n + 1), reading
// one frame ahead of the one being filtered. A frame the stream does not (yet) have is
// null to the plug-in, as a frame outside the clip is in the editor.
#pragma once

#include <string>

#include "simulator/host_simulator.h"
#include "cli/convert/frame_converter.h"
#include "cli/y4m/y4m_reader.h"

namespace cli {

class StreamCache : public hostsim::FrameSource {
  public:
    // Takes at most `limit` frames from the stream (-1: all of them).
    StreamCache(Y4mReader &reader, const PictureFormat &format, long long limit);

    // Makes frame n available, reading it when it is the next one of the stream. False at
    // the end of the (limited) stream and after a read error; a read error is kept in
    // error() and ends all further reading.
    bool load(int n);
    bool failed() const { return !error_.empty(); }
    const std::string &error() const { return error_; }

    const hostsim::Image *frame(int n) override;
    int frame_count() const override { return loaded_; }
    // The frame header parameters of a held frame (written back with its output).
    const std::string &parameters(int n) const { return parameters_[slot(n)]; }

  private:
    static size_t slot(int n) { return (size_t)(n % SLOTS); }

    static constexpr int SLOTS = 3;
    Y4mReader &reader_;
    FrameConverter converter_;
    long long limit_;
    RawFrame raw_;
    hostsim::Image images_[SLOTS];
    std::string parameters_[SLOTS];
    int loaded_ = 0;     // frames 0..loaded_-1 have been read
    bool ended_ = false;
    std::string error_;
};

}  // namespace cli
