// Reads a YUV4MPEG2 stream: the stream header, then one frame at a time. Never trusts the
// stream: header lines are bounded, sizes were capped by the header check, and a frame
// that ends early or lacks its FRAME marker is an error that names the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "cli/io/byte_stream.h"
#include "cli/y4m/y4m_format.h"

namespace cli {

// Bytes that are left as they are when the vector grows: a frame's buffer is always read
// or computed into before use, and clearing it first would be a pass over memory (and its
// first page faults) for nothing.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U> &) {}
    template <typename U> void construct(U *p) { ::new ((void *)p) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args) {
        ::new ((void *)p) U(std::forward<Args>(args)...);
    }
};
using FrameBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

// One frame as it travels through the stream: the frame header's parameters (the text
// after "FRAME", written back unchanged) and the planes Y, Cb, Cr, 16-bit samples little
// endian.
struct RawFrame {
    std::string parameters;
    FrameBytes data;
};

class Y4mReader {
  public:
    enum Result { FRAME, END, ERROR };

    explicit Y4mReader(InputStream &input) : input_(input) {}

    // Reads and checks the stream header; false with error() on failure, and for a first
    // frame header that could never be read: one ending in CR LF, which says what happened
    // to the stream only beside its start.
    bool read_header();
    const StreamHeader &header() const { return header_; }

    // Reads the next frame into `frame`: FRAME, END at a clean end of the stream, or ERROR
    // with error() naming the frame (numbered from 0) and the cause.
    Result read_frame(RawFrame &frame);
    // The same into memory of the caller's: header().format.frame_bytes() bytes at `data`.
    Result read_frame(std::string &parameters, uint8_t *data);
    // Passes over the next frame: its header is read, its picture skipped where the input
    // seeks, else read and dropped. FRAME, END or ERROR as read_frame gives them.
    Result skip_frame();
    int frames_read() const { return frames_read_; }
    const std::string &error() const { return error_; }
    // The stream's first bytes as read (up to HINT_BYTES), for advice on a refused header.
    const std::string &start() const { return start_; }
    // True once reading the input itself failed (not what it held).
    bool input_failed() const { return input_failed_; }

  private:
    // A line up to its newline (not included), at most MAX_HEADER_LINE bytes. `clean_end`
    // is set when the stream ended before the line's first byte. A `frame_header` line
    // fails as soon as its first bytes are not a FRAME marker.
    bool read_line(std::string &line, bool &clean_end, const char *what, bool frame_header);
    bool fill(size_t most = SIZE_MAX);
    // Whether the bytes after those read so far are `text`, read as far as needed to tell
    // and kept for what follows.
    bool continues_with(const std::string &text);
    bool read_exact(uint8_t *data, size_t bytes, size_t &got);
    Result read_marker(std::string &parameters);
    Result data_error(size_t got, size_t bytes);

    InputStream &input_;
    StreamHeader header_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
    size_t begin_ = 0, end_ = 0;
    bool input_failed_ = false;
    int frames_read_ = 0;
    std::string error_;
    std::string start_;
};

}  // namespace cli
