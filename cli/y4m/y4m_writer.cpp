#include "cli/y4m/y4m_writer.h"

namespace cli {

// The header goes out with the first frame: a stream whose first frame never comes leaves
// the output as it was.
bool Y4mWriter::write_header(const StreamHeader &header) {
    std::string line = header.line + "\n";
    if (!output_.write_all(line.data(), line.size())) {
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
    std::string marker = "FRAME" + parameters + "\n";
    if (!output_.write_all(marker.data(), marker.size()) || !output_.write_all(data, bytes) ||
        !output_.commit()) {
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
