// The progress line on stderr: frames done, speed and time, redrawn a few times a second.
// Shown only when stderr is a terminal, so logs and pipes stay clean.
#pragma once

#include <chrono>
#include <cstdio>

namespace cli {

class Progress {
  public:
    Progress(std::FILE *stream, bool enabled) : stream_(stream), enabled_(enabled) {}
    // Frames filtered so far.
    void update(int frames);
    // Draws the final state and ends the line.
    void finish(int frames);

  private:
    void draw(int frames);

    using Clock = std::chrono::steady_clock;
    std::FILE *stream_;
    bool enabled_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
    bool drawn_ = false;
};

}  // namespace cli
