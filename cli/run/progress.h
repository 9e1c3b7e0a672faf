// What the tool says about a run on stderr: a progress line while it works, redrawn at most
// four times a second and only on a terminal (so logs, pipes and FFmpeg's own line stay
// clean), and one summary line when it is done.
#pragma once

#include <chrono>
#include <cstdio>

namespace cli {

class Progress {
  public:
    Progress(std::FILE *stream, bool enabled) : stream_(stream), enabled_(enabled) {}
    // Frames filtered so far.
    void update(int frames);
    // Clears the line, leaving the terminal as it was before the run.
    void finish(int frames);
    // Seconds since the run started.
    double seconds() const;

  private:
    void draw(int frames);

    using Clock = std::chrono::steady_clock;
    std::FILE *stream_;
    bool enabled_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
    bool drawn_ = false;
    int drawn_width_ = 0;
};

// "1 frame", "2 frames".
const char *frames_word(long long frames);

// The one line at the end of a successful run: "vantrel: 250 frames in 3.10 s (80.6 fps)".
void print_summary(std::FILE *stream, long long frames, double seconds);

}  // namespace cli
