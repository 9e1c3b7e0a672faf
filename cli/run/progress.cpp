#include "cli/run/progress.h"

namespace cli {

const char *frames_word(long long frames) { return frames == 1 ? "frame" : "frames"; }

double Progress::seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void Progress::draw(int frames) {
    double elapsed = seconds();
    double fps = elapsed > 0.0 ? frames / elapsed : 0.0;
    int width = std::fprintf(stream_, "\rvantrel: %d %s, %.1f fps, %.1f s", frames,
                             frames_word(frames), fps, elapsed);
    // A shorter line than the last one must not leave the old one's tail behind.
    for (int i = width; i < drawn_width_; ++i)
        std::fputc(' ', stream_);
    if (width > drawn_width_)
        drawn_width_ = width;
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

void Progress::finish(int) {
    if (!enabled_ || !drawn_)
        return;
    // Blanks the line with spaces rather than an escape sequence, which not every console
    // understands; the summary (or the shell's prompt) then starts on a clean line.
    std::fputc('\r', stream_);
    for (int i = 1; i < drawn_width_; ++i)
        std::fputc(' ', stream_);
    std::fputc('\r', stream_);
    std::fflush(stream_);
    drawn_ = false;
}

void print_summary(std::FILE *stream, long long frames, double seconds) {
    if (seconds >= 0.001)
        std::fprintf(stream, "vantrel: %lld %s in %.2f s (%.1f fps)\n", frames, frames_word(frames),
                     seconds, frames / seconds);
    else
        std::fprintf(stream, "vantrel: %lld %s in %.2f s\n", frames, frames_word(frames), seconds);
    std::fflush(stream);
}

}  // namespace cli
