/*
 * Tells a Y4M file's frame count from its size, keeps one self-overwriting progress line on the
 * given stream, and prints a summary at the end. set_layout fixes the total from the input bytes
 * given earlier. update throttles the calls to draw. draw takes its first call as the start of the
 * pace, formats the line against the total when one holds, cuts it short of the terminal's last
 * column and pads over the previous line's tail. finish blanks whatever width is still drawn.
 */
#include "cli/run/progress.h"

#if defined(_WIN32)
#include <windows.h>

#include <io.h>
#else
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace cli {

const char *frames_word(long long frames) { return frames == 1 ? "frame" : "frames"; }

FileFrames frames_in_file(long long stream_bytes, size_t header_line_bytes, size_t frame_bytes) {
    FileFrames result;
    const long long header = (long long)header_line_bytes + 1;  // with its newline
    const long long frame = 6 + (long long)frame_bytes;           // "FRAME\n" and the picture
    // A stream shorter than its header line, or a picture size of zero, leaves frames at -1, so
    // there is nothing to tell.
    if (stream_bytes < header || frame_bytes == 0)
        return result;
    // With a 99-byte header line and 1000-byte pictures, a 3118-byte stream gives (3118 - 100) /
    // 1006 = 3 frames, exact; one byte more still gives 3, but not exact.
    result.frames = (stream_bytes - header) / frame;
    result.exact = (stream_bytes - header) % frame == 0;
    return result;
}

long long regular_file_bytes(int fd) {
#if defined(_WIN32)
    const HANDLE file = (HANDLE)_get_osfhandle(fd);
    LARGE_INTEGER size, at, none;
    none.QuadPart = 0;
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
        !GetFileSizeEx(file, &size) || !SetFilePointerEx(file, none, &at, FILE_CURRENT))
        return -1;
    return at.QuadPart > size.QuadPart ? -1 : (long long)(size.QuadPart - at.QuadPart);
#else
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    // An offset past the end of a file that has shrunk counts as unknown rather than as a negative
    // size.
    return at < 0 || at > st.st_size ? -1 : (long long)(st.st_size - at);
#endif
}

FileFrames Progress::set_layout(size_t header_line_bytes, size_t frame_bytes) {
    if (input_bytes_ >= 0)
        total_ = frames_in_file(input_bytes_, header_line_bytes, frame_bytes);
    return total_;
}

bool Progress::against_total(int frames, double elapsed, std::string &percent,
                             std::string &left) const {
    // A file that grows while it is read passes its total: then only the count is true.
    if (total_.frames <= 0 || frames > total_.frames)
        return false;
    char text[48];
    // Multiplied in long long so that 100 times a large count cannot overflow int; 40 of 250
    // frames shows 16%.
    std::snprintf(text, sizeof text, " (%d%%)", (int)(100 * (long long)frames / total_.frames));
    percent = text;
    left.clear();
    const double paced = elapsed - first_elapsed_;
    if (first_frames_ >= 0 && paced >= 1.0 && frames > first_frames_) {
        // Remaining frames at the pace measured since the first drawing: 40 frames in the 2 s
        // after it, with 200 frames left, gives 10 s.
        const double seconds = (total_.frames - frames) * paced / (frames - first_frames_);
        if (seconds < 60)
            std::snprintf(text, sizeof text, ", %.0f s left", seconds);
        else
            std::snprintf(text, sizeof text, ", %d:%02d left", (int)seconds / 60, (int)seconds % 60);
        left = text;
    }
    return true;
}

double Progress::seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

int Progress::terminal_columns() const {
    if (columns_ > 0)
        return columns_;
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo((HANDLE)_get_osfhandle(_fileno(stream_)), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size;
    if (ioctl(fileno(stream_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

void Progress::draw(int frames, double elapsed) {
    if (first_frames_ < 0) {
        first_frames_ = frames;
        first_elapsed_ = elapsed;
    }
    const double fps = elapsed > 0.0 ? frames / elapsed : 0.0;
    char text[160];
    std::string percent, left;
    if (against_total(frames, elapsed, percent, left))
        std::snprintf(text, sizeof text, "vantrel: %d of %s%lld frames%s, %.1f fps, %.1f s%s", frames,
                      total_.exact ? "" : "about ", total_.frames, percent.c_str(), fps, elapsed,
                      left.c_str());
    else
        std::snprintf(text, sizeof text, "vantrel: %d %s, %.1f fps, %.1f s", frames,
                      frames_word(frames), fps, elapsed);
    // Short of the last column: a line that fills it wraps on some terminals, and a wrapped
    // line can no longer be redrawn or blanked with a carriage return.
    std::string line = text;
    line.resize(std::min(line.size(), (size_t)std::max(1, terminal_columns() - 1)));
    const int width = (int)line.size();
    std::fputc('\r', stream_);
    std::fputs(line.c_str(), stream_);
    // A shorter line than the last one must not leave the old one's tail behind.
    for (int i = width; i < drawn_width_; ++i)
        std::fputc(' ', stream_);
    // Remembers the widest line still on screen so that finish can blank all of it, but never past
    // the current terminal's limit.
    drawn_width_ = std::max(width, std::min(drawn_width_, terminal_columns() - 1));
    std::fflush(stream_);
    drawn_ = true;
}

void Progress::update(int frames) {
    if (!enabled_)
        return;
    // The first drawing is never held back; after it, the line is drawn at most once every 250 ms.
    if (drawn_ && Clock::now() - last_draw_ < std::chrono::milliseconds(250))
        return;
    update_at(frames, seconds());
}

void Progress::update_at(int frames, double elapsed) {
    if (!enabled_)
        return;
    last_draw_ = Clock::now();
    draw(frames, elapsed);
}

void Progress::finish(int) {
    if (!enabled_ || !drawn_)
        return;
    // Blanks the line with spaces rather than an escape sequence, which not every console
    // understands; the summary (or the shell's prompt) then starts on a clean line.
    std::fputc('\r', stream_);
    for (int i = 0; i < drawn_width_; ++i)
        std::fputc(' ', stream_);
    std::fputc('\r', stream_);
    std::fflush(stream_);
    drawn_ = false;
}

void print_summary(std::FILE *stream, long long frames, double seconds) {
    // Below a millisecond the rate would be meaningless or a division by zero, so it is left out.
    if (seconds >= 0.001)
        std::fprintf(stream, "vantrel: %lld %s in %.2f s (%.1f fps)\n", frames, frames_word(frames),
                     seconds, frames / seconds);
    else
        std::fprintf(stream, "vantrel: %lld %s in %.2f s\n", frames, frames_word(frames), seconds);
    std::fflush(stream);
}

}  // namespace cli
