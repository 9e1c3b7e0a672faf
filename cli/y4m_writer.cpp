/*
 * Writes a YUV4MPEG2 stream to an OutputStream: the header line plus a newline, then each frame as
 * its FRAME line and plane bytes. Every write is flushed, so the output gets each frame whole, and
 * a failure leaves its message in error_.
 */
#include "y4m_writer.h"

namespace cli {

bool Y4mWriter::write_header(const StreamHeader &header) {
    std::string line = header.line + "\n";
    if (!output_.write_all(line.data(), line.size()) || !output_.flush()) {
        error_ = "cannot write the stream header: " + output_.error();
        return false;
    }
    return true;
}

bool Y4mWriter::write_frame(const RawFrame &frame, int n) {
    return write_frame(frame.parameters, frame.data.data(), frame.data.size(), n);
}

bool Y4mWriter::write_frame(const std::string &parameters, const uint8_t *data, size_t bytes,
                            int n) {
    // parameters is the text after FRAME as read, so any leading space it has is kept and none is
    // added here.
    std::string marker = "FRAME" + parameters + "\n";
    if (!output_.write_all(marker.data(), marker.size()) || !output_.write_all(data, bytes) ||
        !output_.flush()) {
        error_ = "frame " + std::to_string(n) + ": cannot write the output: " + output_.error();
        return false;
    }
    return true;
}

bool Y4mWriter::finish() {
    if (!output_.finish()) {
        error_ = "cannot finish the output: " + output_.error();
        return false;
    }
    return true;
}

}  // namespace cli
