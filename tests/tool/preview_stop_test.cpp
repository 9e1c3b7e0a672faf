// A stop signal does not wait for the preview: drawing and encoding a 4K before/after picture
// end when a signal comes, at whatever moment, and no preview file is made of the unfinished
// picture. Each case runs in a child process, since the signal stays recorded for the rest
// of the process.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "cli/io/interrupt.h"
#include "cli/preview/png_preview.h"

namespace {

cli::YcPicture busy_picture(int w, int h, int seed) {
    cli::YcPicture picture(w, h, w);
    uint32_t state = (uint32_t)seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            PIXEL_YC &p = picture.at(x, y);
            p.y = (short)((x * 7 + y * 3 + (state >> 24)) % 4096);
            p.cb = (short)(((x + (int)(state >> 20)) % 4096) - 2048);
            p.cr = (short)(((y + (int)(state >> 16)) % 4096) - 2048);
        }
    return picture;
}

// Sends SIGTERM to the process `delay_us` after the call starts (0: before it), from a
// thread of its own while the calling thread blocks it, as the tool's helper threads do.
// Exit 0 when the call failed with the interruption's message and left no file.
void preview_stopped_after(long delay_us, const std::string &path) {
    const cli::YcPicture before = busy_picture(3840, 2160, 1), after = busy_picture(3840, 2160, 2);
    cli::catch_interrupts();
    if (delay_us == 0) {
        raise(SIGTERM);
    } else {
        std::thread([delay_us] {
            usleep((useconds_t)delay_us);
            kill(getpid(), SIGTERM);
        }).detach();
    }
    std::string error;
    const bool written = cli::write_before_after_png(path, before, after, {"IN", "OUT"}, error);
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    std::_Exit(!written && !exists && error.find("interrupted by SIGTERM") != std::string::npos
                   ? 0
                   : 1);
}

TEST(PreviewStop, ASignalEndsThePreviewAtAnyMomentAndLeavesNoFile) {
    char pattern[] = "/tmp/vantrel-preview-stop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/p.png";
    // Before the call, while the picture is drawn, and while it is encoded (a 4K preview
    // takes some hundreds of milliseconds to encode on any machine this runs on).
    for (long delay_us : {0L, 1000L, 20000L, 100000L, 250000L}) {
        SCOPED_TRACE(delay_us);
        EXPECT_EXIT(preview_stopped_after(delay_us, path), ::testing::ExitedWithCode(0), "");
    }
    rmdir(pattern);
}

}  // namespace
