// One effect of the 64-bit editor: its own filter core, motion maps and history of input
// pictures keyed by the object's frame number. The editor gives a video call nothing but the
// current picture, so the neighbours the core asks for come from this history, and only
// when it holds them; otherwise the core takes the path of a clip's first or last frame.
// The caller holds `lock` across every call but the constructor, so one effect's calls run
// one at a time; different effects share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/core.h"
#include "core/filter_settings.h"
#include "core/frame_slices.h"
#include "host2/band_pool.h"
#include "host2/filter2_abi.h"

// Where an effect's pictures live (tests place them against guard pages).
struct ImageMemory {
    void *(*alloc)(size_t bytes);  // null when the memory is not there
    void (*release)(void *block);
};
ImageMemory default_image_memory();

class Effect {
  public:
    // The frame is filtered in bands of rows, each converted back to RGBA while its rows are
    // still in the cache; the banded filter gives the whole-frame picture byte for byte.
    static constexpr int BAND_ROWS = 64;

    explicit Effect(const ImageMemory &memory) : memory_(memory) {}
    ~Effect();
    Effect(const Effect &) = delete;
    Effect &operator=(const Effect &) = delete;

    // Makes the core; false when memory ran out.
    bool start();

    // One video call: fetches the object's picture, filters it against the neighbours the
    // history holds, and hands the result back. Keeps at most `frame_cap` pictures (least
    // recently drawn go first). False, with the object's picture left as it was, when memory
    // ran out or the picture is too large for the core. With a pool (lent to this call alone)
    // the bands run on its threads too; the picture is the same with any number of threads.
    bool draw(const FILTER_PROC_VIDEO &video, const FilterSettings &settings, int frame_cap,
              BandPool *pool = nullptr);

    // What a call for a w x h picture may hold at most, from its start to its end: the
    // pictures held now (when of that size) and one more, the RGBA buffer, the working rows
    // and the motion maps. SIZE_MAX when the picture is too large for the core.
    size_t call_bytes(int w, int h) const;
    int call_pictures(int w, int h) const;
    // The part of a call's bytes that only the call needs (one picture, the RGBA buffer and
    // the working rows): what an effect drawn next must find free.
    static size_t passing_bytes(int w, int h);
    // Whether it holds a picture of that size, which the next frame may be compared with.
    bool has_history(int w, int h) const { return !held_.empty() && w == w_ && h == h_; }

    // Lets go of all but the picture drawn last and the motion maps: the RGBA buffer, the
    // spare picture and the working rows too. Costs the effect nothing in forward playback.
    void shrink();
    // Lets go of the pictures that are no neighbour of frame n, and of the spare picture.
    void keep_neighbours(int n);
    // Lets go of every picture and map: the effect starts afresh, as after a jump.
    void forget();

    // What it holds now: bytes of pictures, working images and motion maps, and the pictures
    // (history and spare). (The working rows of a pool's threads are the pool's.)
    size_t bytes() const;
    int pictures() const { return (int)held_.size() + (spare_ ? 1 : 0); }
    int held_frames() const { return (int)held_.size(); }
    // Frames whose pictures the history holds, for tests.
    std::vector<int> held_frame_numbers() const;

    std::mutex lock;  // serialises the calls of this effect

  private:
    struct Held {
        int frame;
        PIXEL_YC *picture;
        uint64_t used;
    };
    // The neighbours the core asks for: pictures the history holds.
    static NeighbourFrame held_frame(void *self, int n);

    void apply_settings(const FilterSettings &settings);
    void resize(int w, int h);
    bool reserve_images();
    Held *find(int frame);
    void forget_history();
    void trim(int frame_cap, int keep);
    void release(void *&block);
    void filter_on_pool(const SlicePlan &plan, PIXEL_YC *picture, int converted, BandPool &pool);

    ImageMemory memory_;
    VantrelCore *core_ = nullptr;
    FilterSettings settings_{};
    bool settings_known_ = false;
    int w_ = 0, h_ = 0;
    std::vector<Held> held_;
    PIXEL_YC *spare_ = nullptr;      // the next input's picture, recycled from the history
    SliceScratch *bands_ = nullptr;  // the calling thread's working rows of one band
    PIXEL_RGBA *rgba_ = nullptr;     // the object's picture, fetched and handed back
    uint64_t clock_ = 0;
};
