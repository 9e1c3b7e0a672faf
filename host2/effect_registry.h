// The effects the editor has drawn, by effect id and object id (an effect drawn for several
// objects keeps one history per object), under one memory budget: at most a number of
// pictures per effect, and at most a number of pictures and of bytes for all effects
// together. The bytes are everything the effects hold: pictures, RGBA buffers, working rows,
// motion maps, the cores, and the pool's working rows.
// Every call claims, before it starts, the most it may hold until it ends; the budget holds
// at every moment, also while calls run at once. To find room, in this order: the pool's
// working rows go; the other effects, least recently drawn first, keep only their last
// picture and their maps (which still serve forward playback); then the effects not drawn
// since this one was drawn last (stale: not in the current round of frames) forget their
// history, least recently drawn first. An effect never takes the history of one drawn in the
// current round: when many effects are drawn in turn, as many as the budget holds keep their
// history and filter, the others pass their pictures through unchanged. An effect with no
// history claims room only when one more call's picture would still fit after it, so the
// effects that hold a history are not pushed out round after round.
// Calls for different effects may run at once on different threads; each effect's own lock
// serialises the calls for it. One pool, made at the first call that can use it, lends its
// threads to one call at a time for that call's bands; a call that finds it busy runs on its
// own thread (the editor already draws other effects at once on others).
#pragma once

#include <condition_variable>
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

    // One video call for the object's effect. False when the picture was passed through
    // unfiltered and untouched (no room within the budget, memory ran out, a picture too large
    // for the core); the editor is told success either way.
    bool draw(const FILTER_PROC_VIDEO &video, const FilterSettings &settings);

    // Frees every effect and takes new caps and memory (tests; the plug-in keeps the defaults).
    void reset(const MemoryCaps &caps, const ImageMemory &memory);
    void reset() { reset(MemoryCaps{}, default_image_memory()); }

    // Threads in all that filter one call's bands, the caller's included (1: no pool); the
    // pool is made anew at the next call. Tests and benchmarks set it; the plug-in keeps
    // default_threads().
    void set_threads(int threads);
    static int default_threads();

    // The whole as the effects hold it, with what running calls have claimed.
    size_t bytes() const;
    int frames() const;
    // Effects that hold a history.
    int effects() const;
    // The most bytes and pictures held at once since the last reset.
    size_t most_bytes() const;
    int most_frames() const;
    // The effect of these ids, or null: for tests that look inside.
    std::shared_ptr<Effect> find(int64_t effect_id, int64_t object_id) const;

  private:
    struct Key {
        int64_t effect, object;
        bool operator==(const Key &o) const { return effect == o.effect && object == o.object; }
    };
    struct KeyHash {
        size_t operator()(const Key &k) const {
            return std::hash<int64_t>()(k.effect) * 31u ^ std::hash<int64_t>()(k.object);
        }
    };
    struct Entry {
        std::shared_ptr<Effect> effect;
        size_t bytes;
        int frames;
        uint64_t used;
    };
    using Entries = std::unordered_map<Key, Entry, KeyHash>;

    std::shared_ptr<Effect> acquire(const Key &key, uint64_t *round);
    bool claim(const Key &key, const std::shared_ptr<Effect> &effect, int w, int h, int n, uint64_t round,
               BandPool *&pool, std::unique_lock<std::mutex> &pool_hold);
    bool fits(size_t bytes, int frames) const;
    void account(Entry &e);
    void settle(const Key &key, const std::shared_ptr<Effect> &effect, BandPool *pool, bool claimed);
    BandPool *lend_pool(std::unique_lock<std::mutex> &hold);

    // Taken before lock_ where both are held; held by the one call the pool is lent to.
    std::mutex pool_lock_;
    std::unique_ptr<BandPool> pool_;
    int pool_threads_ = default_threads();  // written under both locks
    size_t pool_bytes_ = 0;                 // under lock_

    mutable std::mutex lock_;
    std::condition_variable settled_;  // a call has ended: what it claimed is known again
    Entries entries_;
    MemoryCaps caps_;
    ImageMemory memory_ = default_image_memory();
    size_t bytes_ = 0, most_bytes_ = 0;
    int frames_ = 0, most_frames_ = 0;
    int running_ = 0;               // calls between their claim and their settling
    uint64_t clock_ = 0;
    uint64_t last_round_ = UINT64_MAX;  // calls between an effect's last two draws, lately
};
