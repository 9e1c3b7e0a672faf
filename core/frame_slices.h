// A frame filtered in bands of rows, by as many threads as its owner likes. slices_plan does,
// on one thread, everything of the frame path that asks for neighbours or moves the motion
// store's tags: the store's reservation, the choice of kernels and maps, the neighbour
// frames. slices_run then filters any band of rows, from any thread, bands in any order and
// at the same time; every band together gives, byte for byte, the picture of the whole-frame
// path (low-pass, maps, blend, display over the whole picture).
//
// A band reads the rows around it that its stages need (the low-pass taps, and the one row
// of the motion cross) from the input and neighbour images, which nobody writes meanwhile,
// and recomputes those halo rows in its own scratch rather than waiting for its neighbours:
// no barrier between the stages. Each band writes only its own rows of the maps.
#pragma once

#include <cstddef>

#include "core.h"
#include "filter_settings.h"
#include "neighbours.h"
#include "picture.h"

// Rows a band reads on each side of its own: of the frame, as far as the widest low-pass
// (15 taps) reaches; of a neighbour, the one row of the motion cross.
enum : int { SLICE_HALO = 7, SLICE_MAP_HALO = 1 };

struct SlicePlan {
    const KernelTables *tables;
    const PIXEL_YC *edit;  // the frame's input picture
    int w, h, max_w;
    LowpassKernel lowpass;
    int band_begin, band_end;  // the rows the low-pass filters; the rest are copied
    int halo;                  // rows the low-pass reads on each side of a row
    bool blend;                // motion threshold above 0: maps, blend and display
    MapPlan maps;
    BlendKernel blend_kernel;
    const int16_t *map_a, *map_b;
    MotionOverlay overlay;  // null without the motion display
    int use_max;
};

// One thread's working rows: a band of up to `max_rows` rows with its halo, of pictures up to
// `max_w` pixels wide. Null when memory ran out. slice_scratch_bytes says what it holds.
struct SliceScratch;
SliceScratch *slice_scratch_create(int max_rows, int max_w);
void slice_scratch_destroy(SliceScratch *scratch);
size_t slice_scratch_bytes(int max_rows, int max_w);

// Runs on the frame's one planning thread, before any band: frame n, whose input is
// `picture`, with `settings`, against the neighbours `source` gives. An owner that gives
// the bands their rows itself (slices_run_rows) may leave picture.pixels null. False where the frame
// cannot be filtered (no picture, or the store's buffers refused); nothing is planned then.
bool slices_plan(VantrelCore *core, const FilterSettings &settings, const PictureView &picture,
                 int n, const NeighbourSource &source, SlicePlan *plan);

// Filters rows [first, last) of the planned frame and returns row `first` of the result,
// rows max_w pixels apart, valid until the scratch is used again. Null when the band is
// empty, outside the picture, or larger than the scratch.
const PIXEL_YC *slices_run(const SlicePlan *plan, int first, int last, SliceScratch *scratch);

// The same for an owner that holds its pictures in another form and makes only the rows a
// band reads, into memory of its own that stays in the cache: the frame's rows
// [edit_top, edit_end) and, for each map job with a neighbour (other_frame is not NO_FRAME),
// that neighbour's rows [map_top, map_end) (the map's window lies within the frame's).
struct BandRows {
    int edit_top, edit_end;
    int map_top, map_end;
};
BandRows slices_band_rows(const SlicePlan *plan, int first, int last);
// Rows max_w pixels apart: `edit` is row edit_top of the frame, other[i] row map_top of
// the picture of plan->maps.jobs[i].other_frame (null where that is NO_FRAME: the map says
// "no motion"). Results as slices_run; the plan's picture pointers are not read.
struct BandPictures {
    const PIXEL_YC *edit;
    const PIXEL_YC *other[2];
};
const PIXEL_YC *slices_run_rows(const SlicePlan *plan, int first, int last,
                                const BandPictures *rows, SliceScratch *scratch);
