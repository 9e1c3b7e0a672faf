// The effects the editor has drawn, by effect id, under one memory budget: at most a number of
// pictures per effect, and at most a number of pictures and of bytes (pictures, working images
// and motion maps) for all effects together. When the whole goes over, the effects drawn least
// recently give way first: each keeps only its last picture, and if that is not enough they
// are freed, core and all; an effect drawn again after that starts afresh.
// Calls for different effects may run at once on different threads; each effect's own lock
// serialises the calls for it. One pool, made at the first call that can use it, lends its
// threads to one call at a time for that call's bands; a call that finds it busy runs on its
// own thread (the editor already draws other effects at once on others). Its threads' working
// rows count towards the bytes, and are the first to give way: they cost only speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host2/effect.h"

struct MemoryCaps {
    int effect_frames = 4;                  // pictures one effect keeps
    int total_frames = 1024;                // pictures of all effects together
    size_t total_bytes = (size_t)1 << 30;   // everything of all effects together
};

class EffectRegistry {
  public:
    EffectRegistry() = default;
    EffectRegistry(const EffectRegistry &) = delete;
    EffectRegistry &operator=(const EffectRegistry &) = delete;

    // One video call for the effect in video.object->effect_id. False when it failed (memory).
    bool draw(const FILTER_PROC_VIDEO &video, const FilterSettings &settings);

    // Frees every effect and takes new caps and memory (tests; the plug-in keeps the defaults).
    void reset(const MemoryCaps &caps, const ImageMemory &memory);
    void reset() { reset(MemoryCaps{}, default_image_memory()); }

    // Threads in all that filter one call's bands, the caller's included (1: no pool); the
    // pool is made anew at the next call. Tests and benchmarks set it; the plug-in keeps
    // default_threads().
    void set_threads(int threads);
    static int default_threads();

    // The whole as last reported by the effects' calls.
    size_t bytes() const;
    int frames() const;
    int effects() const;
    // The effect of this id, or null: for tests that look inside.
    std::shared_ptr<Effect> find(int64_t effect_id) const;

  private:
    struct Entry {
        std::shared_ptr<Effect> effect;
        size_t bytes;
        int frames;
        uint64_t used;
    };
    bool over_caps() const { return bytes_ > caps_.total_bytes || frames_ > caps_.total_frames; }
    std::shared_ptr<Effect> acquire(int64_t id);
    void settle(int64_t id, const std::shared_ptr<Effect> &effect, size_t bytes, int frames,
                BandPool *pool);
    BandPool *lend_pool(std::unique_lock<std::mutex> &hold);

    // Taken before lock_ where both are held; held by the one call the pool is lent to.
    std::mutex pool_lock_;
    std::unique_ptr<BandPool> pool_;
    int pool_threads_ = default_threads();  // written under both locks
    size_t pool_bytes_ = 0;                 // under lock_

    mutable std::mutex lock_;
    std::unordered_map<int64_t, Entry> entries_;
    MemoryCaps caps_;
    ImageMemory memory_ = default_image_memory();
    size_t bytes_ = 0;
    int frames_ = 0;
    uint64_t clock_ = 0;
};
