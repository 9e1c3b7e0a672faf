/*
 * Redraws one line in place with a carriage return, at most every 250 ms once something is drawn;
 * finish draws regardless of that limit and then ends the line.
 */
#include "progress.h"

namespace cli {

void Progress::draw(int frames) {
    double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // Speed over the time since construction, e.g. 50 frames in 2 s gives 25.0; zero elapsed shows
    // 0 rather than dividing by zero.
    double fps = elapsed > 0.0 ? frames / elapsed : 0.0;
    std::fprintf(stream_, "\rvantrel: %d frames, %.1f fps, %.1f s   ", frames, fps, elapsed);
    std::fflush(stream_);
    drawn_ = true;
}

void Progress::update(int frames) {
    if (!enabled_)
        return;
    Clock::time_point now = Clock::now();
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(250))
        return;
    last_draw_ = now;
    draw(frames);
}

void Progress::finish(int frames) {
    if (!enabled_)
        return;
    draw(frames);
    std::fputc('\n', stream_);
}

}  // namespace cli
