#include "host2/effect.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "host2/colour.h"
#include "core/aligned_memory.h"
#include "core/frame_slices.h"
#include "core/motion_store.h"

namespace {

void *aligned_image(size_t bytes) { return aligned_block(bytes, 64); }

}  // namespace

ImageMemory default_image_memory() { return ImageMemory{aligned_image, aligned_block_free}; }

Effect::~Effect() {
    forget_history();
    release((void *&)spare_);
    release((void *&)rgba_);
    slice_scratch_destroy(bands_);
    core_destroy(core_);
}

bool Effect::start() {
    core_ = core_create();
    return core_ != nullptr;
}

void Effect::release(void *&block) {
    if (block)
        memory_.release(block);
    block = nullptr;
}

void Effect::forget_history() {
    for (Held &h : held_) {
        if (!spare_)
            spare_ = h.picture;
        else
            memory_.release(h.picture);
    }
    held_.clear();
}

Effect::Held *Effect::find(int frame) {
    for (Held &h : held_)
        if (h.frame == frame)
            return &h;
    return nullptr;
}

// The maps computed so far serve as long as what they hold is unchanged: the threshold and
// the kernels that computed them (as the 32-bit editor's updates for those settings say).
void Effect::apply_settings(const FilterSettings &next) {
    if (settings_known_ && (next.motion != settings_.motion || next.simd != settings_.simd))
        core_forget_maps(core_);
    settings_ = next;
    settings_known_ = true;
}

// Pictures of another size are of no use as neighbours; the core's store renews its maps
// for the new geometry by itself.
void Effect::resize(int w, int h) {
    if (w == w_ && h == h_)
        return;
    forget();
    w_ = w;
    h_ = h;
}

bool Effect::reserve_images() {
    const size_t pixels = (size_t)w_ * (size_t)h_;
    if (!rgba_)
        rgba_ = (PIXEL_RGBA *)memory_.alloc(pixels * sizeof(PIXEL_RGBA));
    if (!spare_)
        spare_ = (PIXEL_YC *)memory_.alloc(pixels * sizeof(PIXEL_YC));
    if (!bands_)
        bands_ = slice_scratch_create(BAND_ROWS, w_);
    return rgba_ && spare_ && bands_;
}

// Least recently drawn pictures go first; the one just drawn (`keep`) stays.
void Effect::trim(int frame_cap, int keep) {
    while ((int)held_.size() > std::max(frame_cap, 1)) {
        auto oldest = held_.end();
        for (auto it = held_.begin(); it != held_.end(); ++it)
            if (it->frame != keep && (oldest == held_.end() || it->used < oldest->used))
                oldest = it;
        if (!spare_)
            spare_ = oldest->picture;
        else
            memory_.release(oldest->picture);
        held_.erase(oldest);
    }
}

void Effect::shrink() {
    int last = NO_FRAME;
    uint64_t latest = 0;
    for (const Held &h : held_)
        if (h.used >= latest) {
            latest = h.used;
            last = h.frame;
        }
    trim(1, last);
    release((void *&)spare_);
    release((void *&)rgba_);
    slice_scratch_destroy(bands_);
    bands_ = nullptr;
}

void Effect::keep_neighbours(int n) {
    for (auto it = held_.begin(); it != held_.end();)
        if (it->frame < n - 1 || it->frame > n + 1) {
            memory_.release(it->picture);
            it = held_.erase(it);
        } else {
            ++it;
        }
    release((void *&)spare_);
}

void Effect::forget() {
    forget_history();
    release((void *&)spare_);
    release((void *&)rgba_);
    slice_scratch_destroy(bands_);
    bands_ = nullptr;
    if (core_) {
        core_forget_maps(core_);
        motion_store_release(&core_->motion_store);
    }
}

size_t Effect::passing_bytes(int w, int h) {
    const size_t pixels = (size_t)w * (size_t)h;
    return pixels * (sizeof(PIXEL_YC) + sizeof(PIXEL_RGBA)) + slice_scratch_bytes(BAND_ROWS, w);
}

size_t Effect::call_bytes(int w, int h) const {
    if (w <= 0 || h <= 0 || motion_store_size(w, h, w) < 0 || (size_t)w * (size_t)h > SIZE_MAX / 16)
        return SIZE_MAX;
    const size_t pixels = (size_t)w * (size_t)h;
    // A picture of another size drops everything before the call allocates anew.
    return sizeof(*this) + (core_ ? sizeof(*core_) : 0) + core_store_bytes(w, h, w) +
           (size_t)call_pictures(w, h) * pixels * sizeof(PIXEL_YC) + pixels * sizeof(PIXEL_RGBA) +
           slice_scratch_bytes(BAND_ROWS, w);
}

// The new frame's picture, or the copy a frame seen before is compared with.
int Effect::call_pictures(int w, int h) const { return (w == w_ && h == h_ ? (int)held_.size() : 0) + 1; }

bool Effect::draw(const FILTER_PROC_VIDEO &video, const FilterSettings &settings, int frame_cap,
                  BandPool *pool) {
    const OBJECT_INFO &object = *video.object;
    const int w = object.width, h = object.height, n = object.frame;
    if (w <= 0 || h <= 0)
        return true;  // no picture, nothing to filter
    // The core reads frame n + 1 as a fallback neighbour and takes -1 for "no frame".
    if (n < 0 || n == INT_MAX)
        return true;
    if (motion_store_size(w, h, w) < 0 || (size_t)w * (size_t)h > SIZE_MAX / sizeof(PIXEL_YC))
        return false;
    resize(w, h);
    if (!reserve_images())
        return false;
    apply_settings(settings);

    const size_t pixels = (size_t)w * (size_t)h;
    const ColourKernels &colour = colour_kernels();
    video.get_image_data(rgba_);

    // A new frame's picture is converted a band ahead of the filter, while its RGBA rows are
    // still in the cache; a frame seen before is converted whole first, to be compared.
    Held *current = find(n);
    int converted = 0;
    auto convert_rows = [&](PIXEL_YC *picture, int rows) {
        rows = std::min(rows, h);
        if (rows > converted) {
            const size_t offset = (size_t)converted * (size_t)w;
            colour.rgba_to_yc(rgba_ + offset, picture + offset, (rows - converted) * w);
            converted = rows;
        }
    };
    if (current)
        convert_rows(spare_, h);
    if (current && std::memcmp(current->picture, spare_, pixels * sizeof(PIXEL_YC)) != 0) {
        // The input of a frame seen before has changed (the object, or an effect before this
        // one, was edited): no picture or map of the old input may serve any more.
        // The new input stays in spare_.
        forget_history();
        core_forget_maps(core_);
        current = nullptr;
    }
    if (!current) {
        held_.push_back(Held{n, spare_, 0});
        spare_ = nullptr;
        current = &held_.back();
    }
    current->used = ++clock_;

    const PictureView picture{current->picture, w, h, w};  // never written by the core
    SlicePlan plan;
    const bool planned =
        slices_plan(core_, settings_, picture, n, NeighbourSource{held_frame, this}, &plan);
    if (planned && pool && pool->threads() > 1 && pool->reserve(BAND_ROWS, w)) {
        filter_on_pool(plan, current->picture, converted, *pool);
        converted = h;
    } else if (planned) {
        for (int first = 0; first < h; first += BAND_ROWS) {
            const int last = std::min(first + BAND_ROWS, h);
            // A band reads up to SLICE_HALO rows past its end.
            convert_rows(current->picture, last + SLICE_HALO);
            const PIXEL_YC *out = slices_run(&plan, first, last, bands_);
            const size_t offset = (size_t)first * (size_t)w;
            colour.yc_to_rgba(out, plan.edit + offset, rgba_ + offset, (last - first) * w);
        }
    }
    // The history holds only whole pictures, also when the plan failed.
    convert_rows(current->picture, h);
    // The neighbours the plan took are not needed any more.
    trim(frame_cap, n);
    if (!planned)
        return false;
    video.set_image_data(rgba_, w, h);
    return true;
}

// Every row is converted before any band reads it, since a band reads its neighbours' rows
// too; each task converts, then filters and converts back, rows no other task writes.
void Effect::filter_on_pool(const SlicePlan &plan, PIXEL_YC *picture, int converted, BandPool &pool) {
    const int w = plan.w, h = plan.h;
    const ColourKernels &colour = colour_kernels();
    const int bands = (h + BAND_ROWS - 1) / BAND_ROWS;
    auto rows = [&](int band, int from) {
        const int first = std::max(band * BAND_ROWS, from), last = std::min((band + 1) * BAND_ROWS, h);
        return std::make_pair(first, last);
    };
    pool.run(bands, [&](int band, int) {
        const auto [first, last] = rows(band, converted);
        if (first < last) {
            const size_t offset = (size_t)first * (size_t)w;
            colour.rgba_to_yc(rgba_ + offset, picture + offset, (last - first) * w);
        }
    });
    pool.run(bands, [&](int band, int thread) {
        const auto [first, last] = rows(band, 0);
        const PIXEL_YC *out = slices_run(&plan, first, last, thread ? pool.scratch(thread) : bands_);
        const size_t offset = (size_t)first * (size_t)w;
        colour.yc_to_rgba(out, plan.edit + offset, rgba_ + offset, (last - first) * w);
    });
}

size_t Effect::bytes() const {
    const size_t pixels = (size_t)w_ * (size_t)h_;
    size_t total = 0;
    total += (held_.size() + (spare_ ? 1 : 0)) * pixels * sizeof(PIXEL_YC);
    total += rgba_ ? pixels * sizeof(PIXEL_RGBA) : 0;
    total += bands_ ? slice_scratch_bytes(BAND_ROWS, w_) : 0;
    if (core_)
        total += (core_->motion_store.even_buffer ? (size_t)core_->motion_store.buffer_size : 0) +
                 (core_->motion_store.odd_buffer ? (size_t)core_->motion_store.buffer_size : 0);
    return total + sizeof(*this) + (core_ ? sizeof(*core_) : 0);
}

std::vector<int> Effect::held_frame_numbers() const {
    std::vector<int> frames;
    for (const Held &h : held_)
        frames.push_back(h.frame);
    std::sort(frames.begin(), frames.end());
    return frames;
}

NeighbourFrame Effect::held_frame(void *self, int n) {
    const Held *held = ((Effect *)self)->find(n);
    return held ? NeighbourFrame{true, held->picture} : NeighbourFrame{false, nullptr};
}
