#include "cli/run/run_budget.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include "cli/run/band_memory.h"
#include "cli/run/frame_ring.h"
#include "cli/preview/png_preview.h"
#include "core/core.h"

namespace cli {

namespace {

// Bands per frame: enough for every thread to take several, so that a slow one holds up
// little, and small enough that a band's rows, made from the samples, filtered and converted
// back, stay in the cache throughout (16 rows: about 1 MiB a thread at 1080p, as fast as 32
// or 64).
constexpr int BAND_ROWS = 16;

}  // namespace

int resolved_threads(int threads) {
    if (threads > 0)
        return threads;
#if defined(__linux__)
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(1, CPU_COUNT(&cpus));
#elif defined(_WIN32)
    // The processors this process may run on (start /affinity, a job's limits).
    DWORD_PTR mine = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) && mine) {
        int count = 0;
        for (; mine; mine &= mine - 1)
            ++count;
        return count;
    }
#endif
    return (int)std::max(1u, std::thread::hardware_concurrency());
}

RunBudget run_budget(const PictureFormat &format, const FrameConverter converters[2], int threads,
                     long long pixels_per_thread, bool preview, long long held,
                     const MemoryRoom &room) {
    RunBudget budget;
    // Bands are largest at one thread; each thread is counted with the largest.
    const int widest = widest_band(band_starts(converters, format.height, jobs_per_frame(format.height, 1)));
    budget.need = run_bytes(format, preview, widest, held);
    budget.fits = budget.need <= room.bytes;
    if (!budget.fits)
        return budget;
    // Threads beyond the first only as the picture is worth them (20000 frames of 16x8 took
    // 0.15 s on one thread, 2.1 to 3.1 s on eight) and the room allows; the reader and the
    // writer each take a stack besides.
    const long long pixels = (long long)format.width * format.height;
    threads = (int)std::min<long long>(threads,
                                       std::max(1LL, pixels / std::max(1LL, pixels_per_thread)));
    if (room.bytes != SIZE_MAX && threads > 1) {
        const size_t spare = room.bytes - budget.need, reader_writer = 2 * thread_stack_bytes();
        const size_t fit =
            spare > reader_writer ? (spare - reader_writer) / thread_bytes(format, widest) : 0;
        threads = (int)std::min<size_t>((size_t)threads, fit + 1);
    }
    budget.threads = threads;
    budget.bands = band_starts(converters, format.height, jobs_per_frame(format.height, threads));
    budget.band_rows = widest_band(budget.bands);
    return budget;
}

// The stream's frames held (those the bands read, the one on its way in, the two being
// filled and the one being written), the frames held back behind a --context chunk, the
// core's motion maps, a preview's two pictures and the first thread's rows.
size_t run_bytes(const PictureFormat &format, bool preview, int band_rows, long long held) {
    // Each counted as the address space it takes, which is what a limit on it sees.
    const size_t picture =
        block_bytes((size_t)format.width * (size_t)format.height * sizeof(PIXEL_YC));
    const size_t maps = core_store_bytes(format.width, format.height, format.width);
    // A preview's two pictures, and what drawing and encoding it take (three blocks, each
    // rounded as block_bytes rounds it).
    const size_t preview_size =
        preview ? 2 * picture + block_bytes(preview_bytes(format.width, format.height)) +
                      2 * block_bytes(size_t(2) << 20)
                : 0;
    return (FrameRing::SLOTS + 3 + (size_t)held) * block_bytes(format.frame_bytes()) +
           preview_size + maps + BandMemory::bytes(band_rows, format.width);
}

size_t thread_bytes(const PictureFormat &format, int band_rows) {
    return thread_stack_bytes() + BandMemory::bytes(band_rows, format.width);
}

std::vector<int> band_starts(const FrameConverter converters[2], int height, int count) {
    std::vector<int> starts{0};
    for (int i = 1; i < count; ++i) {
        int y = (int)((long long)height * i / count);
        while (y < height &&
               !(converters[0].band_start_allowed(y) && converters[1].band_start_allowed(y)))
            ++y;
        if (y > starts.back() && y < height)
            starts.push_back(y);
    }
    starts.push_back(height);
    return starts;
}

int widest_band(const std::vector<int> &starts) {
    int rows = 0;
    for (size_t b = 0; b + 1 < starts.size(); ++b)
        rows = std::max(rows, starts[b + 1] - starts[b]);
    return rows;
}

int jobs_per_frame(int height, int threads) {
    const int by_threads = threads > 1 ? 4 * threads : 1;
    return std::max(by_threads, height / BAND_ROWS);
}

std::string mebibytes(size_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

}  // namespace cli
