// What the tool says about a run on stderr: a progress line while it works, redrawn at most
// four times a second and only on a terminal (so logs, pipes and FFmpeg's own line stay
// clean), and one summary line when it is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace cli {

// How many frames a regular file holds, told from its size: after the header line each frame
// is "FRAME", its parameters, a newline and picture data of a fixed size. `exact` when the
// bytes after the header make whole frames without parameters; otherwise `frames` is the
// most the file can hold (parameters make a frame longer). -1 frames: nothing to tell.
struct FileFrames {
    long long frames = -1;
    bool exact = false;
};
FileFrames frames_in_file(long long stream_bytes, size_t header_line_bytes, size_t frame_bytes);

// The bytes of a regular file open on `fd` from its current offset on, or -1 for anything
// else (a pipe, a terminal, a device), whose length is not known before it ends.
long long regular_file_bytes(int fd);

class Progress {
  public:
    Progress(std::FILE *stream, bool enabled) : stream_(stream), enabled_(enabled) {}
    // The bytes of a regular input file from where the stream starts, or -1 (a pipe).
    void set_input_bytes(long long bytes) { input_bytes_ = bytes; }
    // Once the header is read: the total the progress line counts towards, from the file's
    // size. Returned for checks that need it before filtering.
    FileFrames set_layout(size_t header_line_bytes, size_t frame_bytes);
    // Once the frames to write are known to be fewer than the file's: that many.
    void set_total(FileFrames total) { total_ = total; }
    // Frames filtered so far.
    void update(int frames);
    // Draws at once, as `elapsed` seconds after the start (for tests).
    void update_at(int frames, double elapsed);
    // The terminal's width in columns, which the line never reaches (so that it never wraps
    // and can always be blanked); by default asked of the terminal at each drawing.
    void set_columns(int columns) { columns_ = columns; }
    // Clears the line, leaving the terminal as it was before the run.
    void finish(int frames);
    // Seconds since the run started.
    double seconds() const;

  private:
    void draw(int frames, double elapsed);
    // Against a known total: " (40%)" and ", 12 s left" (empty until the speed has been
    // measured for a second, so that the start-up does not count as the pace).
    // False when there is no total to count towards.
    bool against_total(int frames, double elapsed, std::string &percent, std::string &left) const;
    int terminal_columns() const;

    using Clock = std::chrono::steady_clock;
    std::FILE *stream_;
    bool enabled_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
    bool drawn_ = false;
    int drawn_width_ = 0;
    long long input_bytes_ = -1;
    FileFrames total_;
    int columns_ = 0;               // 0: ask the terminal
    int first_frames_ = -1;         // frames and time at the first drawing, the pace's start
    double first_elapsed_ = 0.0;
};

// "1 frame", "2 frames".
const char *frames_word(long long frames);

// The one line at the end of a successful run: "vantrel: 250 frames in 3.10 s (80.6 fps)".
void print_summary(std::FILE *stream, long long frames, double seconds);

}  // namespace cli
