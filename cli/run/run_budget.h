// What a run may spend: its threads, the bands each frame is cut into, and the memory it
// needs, checked as a whole against the room the process has (memory_limit.h) so that a run
// too large fails the same way at every thread count.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/convert/frame_converter.h"
#include "cli/run/memory_limit.h"
#include "cli/y4m/y4m_format.h"

namespace cli {

// The threads a run uses: `threads`, or for 0 as many as the cores this process may use.
int resolved_threads(int threads);

struct RunBudget {
    size_t need = 0;        // run_bytes at one thread
    bool fits = false;      // need fits the room; nothing else is decided where it does not
    int threads = 1;        // the caller included
    std::vector<int> bands;  // each band's first row, then the height
    int band_rows = 0;       // the widest band's
};

// The budget of a run of `format` pictures on up to `threads` threads, one more for every
// `pixels_per_thread` of a picture, as many as `room` holds. `converters` are the frames'
// and the fields' (bands start where both allow); `preview` says whether a preview is
// made, `held` how many frames a --context chunk holds back.
RunBudget run_budget(const PictureFormat &format, const FrameConverter converters[2], int threads,
                     long long pixels_per_thread, bool preview, long long held,
                     const MemoryRoom &room);

// The memory a run takes besides the first frame's buffer, the same at every thread count:
// more threads run only where their cost (thread_bytes) fits beside it.
size_t run_bytes(const PictureFormat &format, bool preview, int band_rows, long long held);
// What one more thread costs: its stack and its rows.
size_t thread_bytes(const PictureFormat &format, int band_rows);

// Bands of rows for `count` jobs: starts where both converters allow them, empty bands
// dropped, so a picture of fewer rows than jobs gets fewer bands.
std::vector<int> band_starts(const FrameConverter converters[2], int height, int count);
int widest_band(const std::vector<int> &starts);
// Bands per frame for `threads` threads on pictures `height` rows high.
int jobs_per_frame(int height, int threads);

// "12 MiB", rounded up.
std::string mebibytes(size_t bytes);

}  // namespace cli
