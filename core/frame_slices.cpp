/*
 * Filters a picture in horizontal bands so that each band comes out as in a whole-picture run.
 * slices_plan reserves the core's store and fixes the low-pass kernel, its halo, the rows left
 * unfiltered and, with a positive motion threshold, the map jobs, blend kernel and maps.
 * slices_run or slices_run_rows then low-passes one band with its halo rows into a SliceScratch,
 * writes its maps into the whole-picture map buffers and blends; the returned rows live in the
 * scratch until its next run.
 */
#include "frame_slices.h"

#include <cstring>
#include <new>

#include "aligned_memory.h"
#include "blend_choice.h"

// The band height and row pitch the buffers were made for; band_fits refuses any band or plan
// larger.
struct SliceScratch {
    int max_rows;
    int max_w;
    PIXEL_YC *picture;  // the band's low-pass rows with their halo
    int16_t *map;       // a motion map of the band and one row on each side
};

namespace {

void *alloc64(size_t bytes) { return aligned_block(bytes, 64); }

// Takes long long so that rows minus a large or negative bottom cannot overflow: rows 100 with
// value 120 gives 100, value -5 gives 0.
inline int clamp_rows(long long value, int rows) {
    return value < 0 ? 0 : (value > rows ? rows : (int)value);
}

// The band's maps: the kernel runs over the band and the row on each side (the picture's
// edge where there is none), so that the band's own weights see the same cross as in a
// whole-picture run; only the band's weight rows are copied out. `edit` and `other[i]` hold
// picture rows from `rows.edit_top` and `rows.map_top` on.
void compute_maps(const SlicePlan *plan, int first, int last, const BandPictures *rows,
                  const BandRows &at, SliceScratch *scratch) {
    const size_t stride = (size_t)plan->max_w;
    for (int i = 0; i < plan->maps.count; ++i) {
        const MapJob &job = plan->maps.jobs[i];
        int16_t *out = job.buffer + first * stride;
        // Without a neighbour frame the band's rows of this map are zeroed and the kernel is not
        // run.
        if (!rows->other[i]) {
            memset(out, 0, (size_t)(last - first) * stride * sizeof(int16_t));
            continue;
        }
        // The edit rows are moved on from edit_top to map_top, so both inputs start on the same
        // picture row.
        plan->maps.kernel(rows->other[i], rows->edit + (size_t)(at.map_top - at.edit_top) * stride,
                          scratch->map, at.map_end - at.map_top, plan->max_w, plan->w,
                          plan->maps.threshold);
        // Skips the map halo above the band: with first 10 and map_top 9 the band's weights start
        // at scratch row 1.
        const int16_t *weights = scratch->map + (size_t)(first - at.map_top) * stride;
        for (int row = 0; row < last - first; ++row)
            memcpy(out + row * stride, weights + row * stride, (size_t)plan->w * sizeof(int16_t));
    }
}

size_t picture_bytes(int max_rows, int max_w) {
    return ((size_t)max_rows + 2 * SLICE_HALO) * (size_t)max_w * sizeof(PIXEL_YC);
}
// The motion kernel's two planes of rows + 1 rows each, for the band and its halo rows.
size_t map_bytes(int max_rows, int max_w) {
    return 2 * ((size_t)max_rows + 2 * SLICE_MAP_HALO + 1) * (size_t)max_w * sizeof(int16_t);
}

// Refuses empty or reversed bands, rows outside the picture, and bands taller or strides wider
// than the scratch was made for.
bool band_fits(const SlicePlan *plan, int first, int last, const SliceScratch *scratch) {
    return first >= 0 && last <= plan->h && first < last && last - first <= scratch->max_rows &&
           plan->max_w <= scratch->max_w;
}

}  // namespace

SliceScratch *slice_scratch_create(int max_rows, int max_w) {
    if (max_rows < 1 || max_w < 1)
        return nullptr;
    SliceScratch *scratch = new (std::nothrow) SliceScratch;
    if (!scratch)
        return nullptr;
    scratch->max_rows = max_rows;
    scratch->max_w = max_w;
    scratch->picture = (PIXEL_YC *)alloc64(picture_bytes(max_rows, max_w));
    scratch->map = (int16_t *)alloc64(map_bytes(max_rows, max_w));
    // Either block may be missing here; destroy frees whichever exists, then the struct.
    if (!scratch->picture || !scratch->map) {
        slice_scratch_destroy(scratch);
        return nullptr;
    }
    return scratch;
}

size_t slice_scratch_bytes(int max_rows, int max_w) {
    return picture_bytes(max_rows, max_w) + map_bytes(max_rows, max_w);
}

void slice_scratch_destroy(SliceScratch *scratch) {
    if (!scratch)
        return;
    aligned_block_free(scratch->picture);
    aligned_block_free(scratch->map);
    delete scratch;
}

bool slices_plan(VantrelCore *core, const FilterSettings &settings, const PictureView &picture,
                 int n, const NeighbourSource &source, SlicePlan *plan) {
    if (!core_reserve(core, picture.w, picture.h, picture.stride))
        return false;

    const KernelTables *tables = &core->tables;
    plan->tables = tables;
    plan->edit = picture.pixels;
    plan->w = picture.w;
    plan->h = picture.h;
    plan->max_w = picture.stride;
    const int lp_index = lowpass_index(settings.simd, taps_slot(settings.taps));
    plan->lowpass = tables->lowpass_kernels[lp_index];
    // The slot within its seven, plus one, is how many rows the filter reaches on each side: taps
    // 5 gives slot 1 and a halo of 2.
    plan->halo = lp_index % 7 + 1;
    plan->band_begin = clamp_rows(settings.top, picture.h);
    // Rows band_begin to band_end are filtered: height 100 with top 4 and bottom 6 gives 4 to 94.
    plan->band_end = clamp_rows((long long)picture.h - settings.bottom, picture.h);
    plan->blend = settings.motion > 0;
    plan->maps.count = 0;
    plan->overlay = nullptr;
    plan->map_a = plan->map_b = nullptr;
    // Without blending the low-pass is the whole result; blend_kernel and use_max stay unset and
    // slices_run_rows never reads them.
    if (!plan->blend)
        return true;
    motion_store_plan(&core->motion_store, tables, settings, picture, n, source, &plan->maps);
    BlendChoice choice = choose_blend(&core->motion_store, tables, settings, plan->maps.fetched);
    plan->blend_kernel = tables->blend_kernels[choice.index];
    plan->map_a = choice.map_a;
    plan->map_b = choice.map_b;
    if (settings.show_motion)
        plan->overlay = tables->motion_overlay;
    plan->use_max = settings.use_max;
    return true;
}

BandRows slices_band_rows(const SlicePlan *plan, int first, int last) {
    BandRows at;
    at.edit_top = first - plan->halo > 0 ? first - plan->halo : 0;
    // Both windows stop at the picture's edges: band 0 to 16 with halo 2 in 100 rows gives edit
    // rows 0 to 18.
    at.edit_end = last + plan->halo < plan->h ? last + plan->halo : plan->h;
    at.map_top = first - SLICE_MAP_HALO > 0 ? first - SLICE_MAP_HALO : 0;
    at.map_end = last + SLICE_MAP_HALO < plan->h ? last + SLICE_MAP_HALO : plan->h;
    return at;
}

const PIXEL_YC *slices_run_rows(const SlicePlan *plan, int first, int last,
                                const BandPictures *rows, SliceScratch *scratch) {
    if (!band_fits(plan, first, last, scratch))
        return nullptr;
    const size_t stride = (size_t)plan->max_w;
    const BandRows at = slices_band_rows(plan, first, last);

    // The low-pass over the band and its halo, with the filtered rows placed as in the
    // whole picture: taps past the filtered rows repeat their edge, margins are copied.
    const int window_rows = at.edit_end - at.edit_top;
    // The filtered rows cut to the window; top and bottom count window rows left unfiltered.
    // Window 7 to 23 with band_begin 10 gives top 3, bottom 0; with no overlap the whole window is
    // copied.
    const int begin = plan->band_begin > at.edit_top ? plan->band_begin : at.edit_top;
    const int end = plan->band_end < at.edit_end ? plan->band_end : at.edit_end;
    int top = window_rows, bottom = 0;  // nothing of the window filtered
    if (begin < end) {
        top = begin - at.edit_top;
        bottom = at.edit_end - end;
    }
    plan->lowpass(scratch->picture, rows->edit, window_rows, top, bottom, plan->max_w, plan->w);
    PIXEL_YC *out = scratch->picture + (size_t)(first - at.edit_top) * stride;
    if (!plan->blend)
        return out;

    compute_maps(plan, first, last, rows, at, scratch);
    // The map buffers span the whole picture, so they are indexed by picture row, unlike the
    // scratch.
    const int16_t *map_a = plan->map_a + first * stride;
    const int16_t *map_b = plan->map_b ? plan->map_b + first * stride : nullptr;
    plan->blend_kernel(out, rows->edit + (size_t)(first - at.edit_top) * stride, map_a, map_b,
                       last - first, plan->max_w, plan->w);
    if (plan->overlay)
        plan->overlay(out, map_a, map_b, plan->use_max, last - first, plan->max_w, plan->w);
    return out;
}

const PIXEL_YC *slices_run(const SlicePlan *plan, int first, int last, SliceScratch *scratch) {
    if (!band_fits(plan, first, last, scratch))
        return nullptr;
    const size_t stride = (size_t)plan->max_w;
    const BandRows at = slices_band_rows(plan, first, last);
    BandPictures rows;
    rows.edit = plan->edit + (size_t)at.edit_top * stride;
    // A job past the count, or without a neighbour frame, gets null rows, which compute_maps turns
    // into zeroed weights.
    for (int i = 0; i < 2; ++i)
        rows.other[i] = i < plan->maps.count && plan->maps.jobs[i].other
                            ? plan->maps.jobs[i].other + (size_t)at.map_top * stride
                            : nullptr;
    return slices_run_rows(plan, first, last, &rows, scratch);
}
