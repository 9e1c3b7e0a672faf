#include "cli/y4m/y4m_reader.h"

#include <algorithm>
#include <cstring>

#include "cli/y4m/stream_hints.h"

namespace cli {

namespace {

constexpr size_t FIRST_READ = size_t(16) << 20;
// After a seek over a frame's picture, only the next frame header is wanted.
constexpr size_t SKIP_READ = 4096;

}  // namespace

bool Y4mReader::fill(size_t most) {
    if (input_failed_)
        return false;
    begin_ = 0;
    end_ = 0;
    long got = input_.read_some(buffer_.data(), std::min(buffer_.size(), most));
    if (got < 0) {
        input_failed_ = true;
        return false;
    }
    end_ = (size_t)got;
    if (start_.size() < HINT_BYTES)
        start_.append((const char *)buffer_.data(), std::min(end_, HINT_BYTES - start_.size()));
    return got > 0;
}

namespace {

// False once `line` cannot be the start of a frame header ("FRAME", a space or the end).
bool could_be_frame_header(const std::string &line) {
    static const char MARKER[] = "FRAME";
    size_t n = std::min(line.size(), sizeof(MARKER) - 1);
    return line.compare(0, n, MARKER, n) == 0 && (line.size() <= n || line[n] == ' ');
}

}  // namespace

bool Y4mReader::read_line(std::string &line, bool &clean_end, const char *what,
                          bool frame_header) {
    line.clear();
    clean_end = false;
    for (;;) {
        if (begin_ == end_ && !fill()) {
            if (input_failed_)
                error_ = std::string("cannot read the ") + what + ": " + input_.error();
            else if (line.empty())
                clean_end = true;
            else
                error_ = std::string("the stream ends inside the ") + what;
            return false;
        }
        const uint8_t *start = buffer_.data() + begin_;
        const uint8_t *newline = (const uint8_t *)std::memchr(start, '\n', end_ - begin_);
        size_t take = newline ? (size_t)(newline - start) : end_ - begin_;
        // Picture data where a frame should start is told as such, however it goes on.
        if (frame_header && line.size() < 6 &&
            !could_be_frame_header(line + std::string((const char *)start, std::min(take, size_t(6))))) {
            error_ = "no FRAME marker where the frame should start";
            return false;
        }
        if (line.size() + take >= MAX_HEADER_LINE) {
            error_ = std::string("the ") + what + " is longer than " +
                     std::to_string(MAX_HEADER_LINE) + " bytes (is this a YUV4MPEG2 stream?)";
            return false;
        }
        line.append((const char *)start, take);
        begin_ += take;
        if (newline) {
            ++begin_;
            return true;
        }
    }
}

bool Y4mReader::read_exact(uint8_t *data, size_t bytes, size_t &got) {
    got = 0;
    while (got < bytes) {
        if (begin_ == end_) {
            // Large reads bypass the buffer.
            if (bytes - got >= buffer_.size()) {
                if (input_failed_)
                    return false;
                long n = input_.read_some(data + got, bytes - got);
                if (n < 0) {
                    input_failed_ = true;
                    return false;
                }
                if (n == 0)
                    return false;
                got += (size_t)n;
                continue;
            }
            if (!fill())
                return false;
        }
        size_t n = std::min(bytes - got, end_ - begin_);
        std::memcpy(data + got, buffer_.data() + begin_, n);
        begin_ += n;
        got += n;
    }
    return true;
}

bool Y4mReader::read_header() {
    std::string line;
    bool clean_end = false;
    if (!read_line(line, clean_end, "stream header", false)) {
        static const std::string magic = "YUV4MPEG2 ";
        if (clean_end)
            error_ = "the input is empty";
        else if (!input_failed_ && line.compare(0, magic.size(), magic, 0, line.size()) != 0)
            parse_stream_header(line, header_, error_);  // says what the stream is not
        return false;
    }
    if (!parse_stream_header(line, header_, error_))
        return false;
    // A stream converted as text on its way (PowerShell 5's pipes) has CR LF line ends. Its
    // header's CR fails the last field, unless that is an X tag, which takes anything: FFmpeg
    // ends its header with one. The first frame header, refused anyway, then tells, and is
    // refused here, where the advice on the stream's start is given.
    if (continues_with("FRAME\r")) {
        error_ = "frame 0: no FRAME marker where the frame should start";
        return false;
    }
    if (input_failed_) {
        error_ = "frame 0: cannot read the frame header: " + input_.error();
        return false;
    }
    return true;
}

bool Y4mReader::continues_with(const std::string &text) {
    while (end_ - begin_ < text.size()) {
        if (std::memcmp(buffer_.data() + begin_, text.data(), end_ - begin_) != 0 || input_failed_)
            return false;
        // What is buffered moves to the front, to be read as it would have been.
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const long got = input_.read_some(buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0)
            input_failed_ = true;
        if (got <= 0)
            return false;
        if (start_.size() < HINT_BYTES)
            start_.append((const char *)buffer_.data() + end_,
                          std::min((size_t)got, HINT_BYTES - start_.size()));
        end_ += (size_t)got;
    }
    return std::memcmp(buffer_.data() + begin_, text.data(), text.size()) == 0;
}

Y4mReader::Result Y4mReader::read_marker(std::string &parameters) {
    std::string line;
    bool clean_end = false;
    if (!read_line(line, clean_end, "frame header", true)) {
        if (clean_end)
            return END;
        error_ = "frame " + std::to_string(frames_read_) + ": " + error_;
        return ERROR;
    }
    // One line break after the last frame is how some writers end a stream.
    if (line.empty() && begin_ == end_ && !fill() && !input_failed_)
        return END;
    if (line.compare(0, 5, "FRAME") != 0) {
        error_ = "frame " + std::to_string(frames_read_) +
                 ": no FRAME marker where the frame should start";
        return ERROR;
    }
    parameters = line.substr(5);
    return FRAME;
}

Y4mReader::Result Y4mReader::data_error(size_t got, size_t bytes) {
    const std::string name = "frame " + std::to_string(frames_read_);
    if (input_failed_)
        error_ = name + ": cannot read the input: " + input_.error();
    else
        error_ = name + " is truncated: the stream ends after " + std::to_string(got) +
                 " of its " + std::to_string(bytes) + " bytes";
    return ERROR;
}

Y4mReader::Result Y4mReader::read_frame(RawFrame &frame) {
    Result marker = read_marker(frame.parameters);
    if (marker != FRAME)
        return marker;
    // The buffer grows with the data that arrives, so that a header claiming a huge
    // picture costs memory only if the stream really carries it.
    size_t bytes = header_.format.frame_bytes();
    size_t got = 0;
    bool complete = true;
    while (complete && got < bytes) {
        size_t size = std::min(bytes, std::max(got * 2, FIRST_READ));
        frame.data.resize(size);
        size_t more = 0;
        complete = read_exact(frame.data.data() + got, size - got, more);
        got += more;
    }
    if (!complete)
        return data_error(got, bytes);
    ++frames_read_;
    return FRAME;
}

Y4mReader::Result Y4mReader::skip_frame() {
    std::string parameters;
    Result marker = read_marker(parameters);
    if (marker != FRAME)
        return marker;
    const size_t bytes = header_.format.frame_bytes();
    size_t got = std::min(bytes, end_ - begin_);
    begin_ += got;
    if (got < bytes && !input_failed_) {
        const long long moved = input_.skip(bytes - got);
        if (moved >= 0) {
            got += (size_t)moved;
            // The next frame header is all that is read before the next skip: a small read.
            if (got == bytes && fill(SKIP_READ) == false && input_failed_)
                return data_error(got, bytes);
        } else {
            std::vector<uint8_t> dropped(std::min(bytes - got, buffer_.size()));
            while (got < bytes) {
                size_t part = std::min(dropped.size(), bytes - got), more = 0;
                const bool whole = read_exact(dropped.data(), part, more);
                got += more;
                if (!whole)
                    break;
            }
        }
    }
    if (got < bytes)
        return data_error(got, bytes);
    ++frames_read_;
    return FRAME;
}

Y4mReader::Result Y4mReader::read_frame(std::string &parameters, uint8_t *data) {
    Result marker = read_marker(parameters);
    if (marker != FRAME)
        return marker;
    size_t bytes = header_.format.frame_bytes(), got = 0;
    if (!read_exact(data, bytes, got))
        return data_error(got, bytes);
    ++frames_read_;
    return FRAME;
}

}  // namespace cli
