#include "cli/run/band_memory.h"

#include <cstdint>
#include <new>

namespace cli {

BandMemory::BandMemory(int band_rows, int width) {
    slice.reset(slice_scratch_create(band_rows, width));
    if (!slice)
        throw std::bad_alloc();
    // Left uninitialised: a band converts every row it reads before reading it.
    edit.reset(new PIXEL_YC[((size_t)band_rows + 2 * SLICE_HALO) * (size_t)width]);
    for (auto &rows : other)
        rows.reset(new PIXEL_YC[((size_t)band_rows + 2 * SLICE_MAP_HALO) * (size_t)width]);
}

size_t BandMemory::bytes(int band_rows, int width) {
    // Every row counted 64 pixels wider, for the allocations' alignment and overhead.
    const size_t padded = (size_t)width + 64, rows = (size_t)band_rows;
    const size_t edit_rows = rows + 2 * SLICE_HALO, other_rows = 2 * (rows + 2 * SLICE_MAP_HALO);
    // The converter's rows (ConvertScratch) take less than eight 32-bit values a pixel.
    const size_t convert = 8 * padded * sizeof(int32_t);
    return slice_scratch_bytes(band_rows, (int)padded) +
           (edit_rows + other_rows) * padded * sizeof(PIXEL_YC) + convert;
}

}  // namespace cli
