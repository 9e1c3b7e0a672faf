// A frame filtered in bands of rows through the core's own interface gives, byte for byte,
// the picture the editor's callbacks give, for every setting, for any split into bands, and
// frame after frame, so that the maps the bands leave in the store serve the next frame as
// the whole-picture path's do.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/settings.h"
#include "core/frame_slices.h"
#include "simulator/host_simulator.h"
#include "tests/support/clips.h"

namespace {

using hostsim::HostSimulator;
using hostsim::Image;

// Each field holds the raw value set on the editor's controls; tap is an index rather than a tap
// count, and settings_of turns it into one.
struct Setting {
    const char *name;
    int tap, top, bottom, motion, simd, show, next, max;
};

// The fields run tap, top, bottom, motion, simd, show, next, max. In "margins cover the picture"
// top and bottom are 40, more than the height of every clip shape below.
const Setting SETTINGS[] = {
    {"defaults", 0, 0, 0, 24, 1, 0, 0, 0},
    {"taps=15", 6, 0, 0, 24, 1, 0, 0, 0},
    {"taps=9 top=3 bottom=2", 3, 3, 2, 24, 1, 0, 0, 0},
    {"margins cover the picture", 2, 40, 40, 24, 1, 0, 0, 0},
    {"motion=0", 1, 0, 0, 0, 1, 1, 0, 0},
    {"motion=1", 0, 0, 0, 1, 1, 0, 0, 0},
    {"motion=256 show", 0, 0, 0, 256, 1, 1, 0, 0},
    {"next-frame min", 1, 0, 0, 24, 1, 0, 1, 0},
    {"next-frame max show", 5, 1, 4, 24, 1, 1, 1, 1},
    {"simd off next-frame max", 2, 0, 0, 16, 0, 0, 1, 1},
    {"simd off show", 0, 2, 0, 24, 0, 1, 0, 0},
};

// Sets each control of the simulated editor from one row, so that the editor's callbacks filter
// with the same setting that settings_of hands to the core.
void apply(HostSimulator &host, const Setting &s) {
    host.set_track(TRACK_TAP, s.tap, false);
    host.set_track(TRACK_TOP, s.top, false);
    host.set_track(TRACK_BOTTOM, s.bottom, false);
    host.set_track(TRACK_MOTION, s.motion, false);
    host.set_check(CHECK_SIMD, s.simd, false);
    host.set_check(CHECK_SHOW_MOTION, s.show, false);
    host.set_check(CHECK_NEXT_FRAME, s.next, false);
    host.set_check(CHECK_MAX, s.max, false);
}

// Builds the core's own settings from the same row. The tap index becomes an odd count: tap 6
// gives 2*6+3 = 15 and tap 3 gives 9, which matches the row names.
FilterSettings settings_of(const Setting &s) {
    FilterSettings f;
    f.taps = 2 * s.tap + 3;
    f.top = s.top;
    f.bottom = s.bottom;
    f.motion = s.motion;
    f.simd = s.simd;
    f.show_motion = s.show;
    f.next_frame = s.next;
    f.use_max = s.max;
    return f;
}

// The clip's frames as neighbours: every frame of the clip, none outside it.
NeighbourFrame clip_frame(void *clip, int n) {
    // The void pointer is the clip passed as the NeighbourSource's context. Frames outside
    // 0..frame_count()-1 are answered as absent.
    const hostsim::ClipSource &source = *(const hostsim::ClipSource *)clip;
    if (n < 0 || n >= source.frame_count())
        return NeighbourFrame{false, nullptr};
    return NeighbourFrame{true, source.frames()[n].pixels.data()};
}

// Rows of each band: equal bands, the last one shorter, then single rows at the edges.
std::vector<int> band_starts(int h, int bands) {
    std::vector<int> starts;
    // Ceiling division, so the bands may be fewer than asked. For h=17 and 7 bands, rows=3 gives
    // starts 0,3,6,9,12,15,17, so the last band has 2 rows. For h=3 and 7 bands, rows=1 gives only
    // 3 bands.
    const int rows = (h + bands - 1) / bands;
    for (int first = 0; first < h; first += rows)
        starts.push_back(first);
    starts.push_back(h);
    return starts;
}

TEST(FrameSlices, BandsGiveTheEditorsPictureForEverySettingAndSplit) {
    struct Shape {
        int frames, w, h, stride;
    } shapes[] = {{5, 23, 17, 29}, {3, 9, 1, 9}, {4, 12, 3, 13}, {3, 31, 8, 31}};
    for (const Shape &shape : shapes)
        for (const Setting &s : SETTINGS)
            for (int bands : {1, 2, 3, 7, 8}) {
                SCOPED_TRACE(testing::Message() << s.name << " " << shape.w << "x" << shape.h
                                                << " stride " << shape.stride << " bands " << bands);
                hostsim::ClipSource clip(testsupport::moving_square_clip(
                    shape.frames, shape.w, shape.h, shape.stride, 4, 3, (uint32_t)bands));
                HostSimulator editor(GetFilterTable);
                apply(editor, s);
                editor.set_source(&clip);
                editor.init();

                const NeighbourSource source{clip_frame, &clip};
                // One core serves every frame of the clip, so the maps its motion store keeps from
                // frame n are there for frame n+1, as they are in the editor.
                std::unique_ptr<VantrelCore, void (*)(VantrelCore *)> core(core_create(), core_destroy);
                ASSERT_TRUE(core);
                const std::vector<int> starts = band_starts(shape.h, bands);
                // The scratch is sized for the first band, which is never shorter than a later one
                // because band_starts makes every band but the last the same height.
                std::unique_ptr<SliceScratch, void (*)(SliceScratch *)> scratch(
                    slice_scratch_create(starts[1] - starts[0], shape.stride), slice_scratch_destroy);
                ASSERT_TRUE(scratch);

                // Frames go in order to both the editor and the core, so each keeps its state from
                // the frame before.
                for (int n = 0; n < shape.frames; ++n) {
                    Image expected;
                    ASSERT_EQ(editor.process(n, &expected), TRUE);
                    const PictureView picture{clip.frames()[n].pixels.data(), shape.w, shape.h,
                                              shape.stride};
                    SlicePlan plan;
                    ASSERT_TRUE(slices_plan(core.get(), settings_of(s), picture, n, source, &plan));
                    Image got(shape.w, shape.h, shape.stride);
                    // Bands in reverse order: no band may rely on one above it being done.
                    for (size_t b = starts.size() - 1; b-- > 0;) {
                        // The returned rows start at the band's first row, one picture stride
                        // apart, which is how the copy loop below indexes them.
                        const PIXEL_YC *rows = slices_run(&plan, starts[b], starts[b + 1], scratch.get());
                        ASSERT_NE(rows, nullptr);
                        for (int y = starts[b]; y < starts[b + 1]; ++y)
                            for (int x = 0; x < shape.w; ++x)
                                got.at(x, y) = rows[(size_t)(y - starts[b]) * shape.stride + x];
                        // The band again from copies of only the rows it claims to read
                        // (exactly sized, so that a read outside them shows under ASan).
                        const BandRows at = slices_band_rows(&plan, starts[b], starts[b + 1]);
                        auto copy_rows = [&](const PIXEL_YC *picture, int top, int end) {
                            return std::vector<PIXEL_YC>(picture + (size_t)top * shape.stride,
                                                         picture + (size_t)end * shape.stride);
                        };
                        std::vector<PIXEL_YC> edit = copy_rows(plan.edit, at.edit_top, at.edit_end);
                        std::vector<PIXEL_YC> others[2];
                        BandPictures pictures{edit.data(), {nullptr, nullptr}};
                        // Only jobs that have a neighbour frame get a copy; the other entries of
                        // pictures.other stay null.
                        for (int i = 0; i < plan.maps.count; ++i)
                            if (plan.maps.jobs[i].other_frame != NO_FRAME) {
                                others[i] = copy_rows(plan.maps.jobs[i].other, at.map_top, at.map_end);
                                pictures.other[i] = others[i].data();
                            }
                        const PIXEL_YC *again =
                            slices_run_rows(&plan, starts[b], starts[b + 1], &pictures, scratch.get());
                        ASSERT_NE(again, nullptr);
                        for (int y = starts[b]; y < starts[b + 1]; ++y)
                            for (int x = 0; x < shape.w; ++x) {
                                const PIXEL_YC &p = again[(size_t)(y - starts[b]) * shape.stride + x];
                                ASSERT_TRUE(p.y == got.at(x, y).y && p.cb == got.at(x, y).cb &&
                                            p.cr == got.at(x, y).cr)
                                    << "band rows differ at " << x << "," << y;
                            }
                    }
                    EXPECT_TRUE(got.same_picture(expected)) << "frame " << n;
                }
                editor.exit();
            }
}

// An allocator that always fails, so that the motion store's buffers cannot be obtained.
void *refuse(size_t) { return nullptr; }

// The scratch holds 3 rows of an 8x6 picture. 3..6 fits, 0..4 is 4 rows, -1..2 starts above the
// picture, 5..7 ends below it, and 2..2 is empty.
TEST(FrameSlices, RefusesBandsOutsideThePictureOrLargerThanTheScratch) {
    hostsim::ClipSource clip(testsupport::moving_square_clip(2, 8, 6, 8, 2, 1, 7));
    const NeighbourSource source{clip_frame, &clip};
    std::unique_ptr<VantrelCore, void (*)(VantrelCore *)> core(core_create(), core_destroy);
    std::unique_ptr<SliceScratch, void (*)(SliceScratch *)> scratch(slice_scratch_create(3, 8),
                                                                    slice_scratch_destroy);
    const FilterSettings settings;
    PictureView picture{clip.frames()[1].pixels.data(), 8, 6, 8};
    SlicePlan plan;
    ASSERT_TRUE(slices_plan(core.get(), settings, picture, 1, source, &plan));
    EXPECT_NE(slices_run(&plan, 3, 6, scratch.get()), nullptr);
    for (auto band : {std::pair<int, int>{0, 4}, {-1, 2}, {5, 7}, {2, 2}})
        EXPECT_EQ(slices_run(&plan, band.first, band.second, scratch.get()), nullptr)
            << band.first << ".." << band.second;
    // The store's buffers refused: no plan, and the next frame tries again.
    motion_store_release(&core->motion_store);
    motion_store_set_allocator(&core->motion_store, refuse, nullptr);
    EXPECT_FALSE(slices_plan(core.get(), settings, picture, 1, source, &plan));
    // Once the allocator is set to null, the same plan succeeds, so the failure left nothing that
    // blocks the next frame.
    motion_store_set_allocator(&core->motion_store, nullptr, nullptr);
    EXPECT_TRUE(slices_plan(core.get(), settings, picture, 1, source, &plan));
    // A width of zero is refused even though the store is ready.
    picture.w = 0;
    EXPECT_FALSE(slices_plan(core.get(), settings, picture, 1, source, &plan)) << "no picture";
}

// The neighbours the core asks for, in order: n - 1 first, n + 1 where that is missing or
// with the next-frame setting; a missing neighbour leaves its map saying "no motion" and
// untagged, so that a later frame computes it again.
TEST(FrameSlices, AsksTheSourceForNeighboursAndTakesNoneAsNoMotion) {
    // Records every frame number asked for, in order. Only frames from first up to end-1 are
    // present, and none of them has pixels, since the picture here has none either.
    struct Asked {
        std::vector<int> frames;
        int first, end;  // the frames the source has
        static NeighbourFrame answer(void *self, int n) {
            Asked &a = *(Asked *)self;
            a.frames.push_back(n);
            return NeighbourFrame{n >= a.first && n < a.end, nullptr};
        }
    };
    std::unique_ptr<VantrelCore, void (*)(VantrelCore *)> core(core_create(), core_destroy);
    // Null pixels: only the planning runs here, and no band is filtered.
    const PictureView picture{nullptr, 8, 4, 8};
    FilterSettings settings;
    SlicePlan plan;

    // Frames 0..2 exist. For frame 0, -1 is missing, so the core falls back to asking for 1.
    Asked asked{{}, 0, 3};
    ASSERT_TRUE(slices_plan(core.get(), settings, picture, 0, NeighbourSource{Asked::answer, &asked}, &plan));
    EXPECT_EQ(asked.frames, (std::vector<int>{-1, 1})) << "frame 0 falls back to frame 1";
    ASSERT_EQ(plan.maps.count, 1);
    EXPECT_EQ(plan.maps.jobs[0].other_frame, 1);
    // Frame 0's own slot stays untagged because its only map was made against the fallback frame.
    EXPECT_EQ(core->motion_store.even_tag, NO_FRAME) << "a map against frame 1 is not frame 0's";

    asked = Asked{{}, 0, 3};
    settings.next_frame = true;
    // For frame 2 with next_frame, 1 is asked first, then 3, which is past the end, then 1 again
    // as the fallback for the second map.
    ASSERT_TRUE(slices_plan(core.get(), settings, picture, 2, NeighbourSource{Asked::answer, &asked}, &plan));
    EXPECT_EQ(asked.frames, (std::vector<int>{1, 3, 1}));
    ASSERT_EQ(plan.maps.count, 2);
    EXPECT_EQ(plan.maps.jobs[0].other_frame, 1);
    EXPECT_EQ(plan.maps.jobs[1].other_frame, 1) << "past the end, frame n + 1's map falls back to n - 1";
    // Frame 2 is even, so its map against frame 1 tags the even slot. The odd slot, which would
    // hold a map against frame 3, stays untagged.
    EXPECT_EQ(core->motion_store.even_tag, 2);
    EXPECT_EQ(core->motion_store.odd_tag, NO_FRAME);

    // first equals end, so every frame asked for is absent.
    asked = Asked{{}, 5, 5};  // no frame at all
    settings.next_frame = false;
    // Frame 7 is odd; with no neighbour its map stays "no motion" and the odd slot stays untagged.
    ASSERT_TRUE(slices_plan(core.get(), settings, picture, 7, NeighbourSource{Asked::answer, &asked}, &plan));
    ASSERT_EQ(plan.maps.count, 1);
    EXPECT_EQ(plan.maps.jobs[0].other_frame, NO_FRAME);
    EXPECT_EQ(core->motion_store.odd_tag, NO_FRAME);
}

}  // namespace
