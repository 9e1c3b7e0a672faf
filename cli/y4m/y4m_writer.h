// Writes a YUV4MPEG2 stream: a header line as given, then frames, each committed to the
// output as a whole.
#pragma once

#include <string>

#include "cli/io/byte_stream.h"
#include "cli/y4m/y4m_reader.h"

namespace cli {

class Y4mWriter {
  public:
    explicit Y4mWriter(OutputStream &output) : output_(output) {}

    bool write_header(const StreamHeader &header);
    // Writes frame n (for the message when it fails).
    bool write_frame(const RawFrame &frame, int n);
    // The same from a frame held elsewhere: `bytes` bytes of planes at `data`.
    bool write_frame(const std::string &parameters, const uint8_t *data, size_t bytes, int n);
    // Ends a complete stream. A failed run leaves the output to its owner to abandon.
    bool finish();
    const std::string &error() const { return error_; }

  private:
    OutputStream &output_;
    std::string error_;
};

}  // namespace cli
