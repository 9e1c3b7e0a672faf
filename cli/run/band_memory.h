// One thread's memory for bands: the frame's rows with the low-pass halo and each
// neighbour's rows for the motion maps, made from the stream's samples where they are used,
// and the core's and the conversion's working rows. Small enough to stay in the cache, so
// that the editor's picture of a frame never goes to memory whole.
#pragma once

#include <cstddef>
#include <memory>

#include "cli/convert/frame_converter.h"
#include "core/frame_slices.h"

namespace cli {

struct BandMemory {
    // Throws std::bad_alloc when memory runs out.
    BandMemory(int band_rows, int width);

    // What one takes at most for bands of up to `band_rows` rows `width` pixels wide, for the
    // run's memory check.
    static size_t bytes(int band_rows, int width);

    ConvertScratch convert;
    std::unique_ptr<SliceScratch, void (*)(SliceScratch *)> slice{nullptr, slice_scratch_destroy};
    std::unique_ptr<PIXEL_YC[]> edit;      // the frame's rows, with SLICE_HALO on each side
    std::unique_ptr<PIXEL_YC[]> other[2];  // the neighbours' rows, with SLICE_MAP_HALO
};

}  // namespace cli
