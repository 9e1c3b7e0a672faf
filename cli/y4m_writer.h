// Writes a YUV4MPEG2 stream: the input's header line unchanged, then frames.
#pragma once

#include <string>

#include "byte_stream.h"
#include "y4m_reader.h"

namespace cli {

class Y4mWriter {
  public:
    explicit Y4mWriter(OutputStream &output) : output_(output) {}

    bool write_header(const StreamHeader &header);
    // Writes frame n (for the message when it fails).
    bool write_frame(const RawFrame &frame, int n);
    // The same from a frame held elsewhere: `bytes` bytes of planes at `data`.
    bool write_frame(const std::string &parameters, const uint8_t *data, size_t bytes, int n);
    bool finish();
    const std::string &error() const { return error_; }

  private:
    OutputStream &output_;
    std::string error_;
};

}  // namespace cli
