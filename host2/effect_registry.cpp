#include "host2/effect_registry.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

std::shared_ptr<Effect> EffectRegistry::acquire(int64_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(id);
    if (found != entries_.end()) {
        found->second.used = ++clock_;
        return found->second.effect;
    }
    // Made under the lock: the core's processor probe must not run twice at once.
    std::shared_ptr<Effect> effect(new (std::nothrow) Effect(memory_));
    if (!effect || !effect->start())
        return nullptr;
    entries_.emplace(id, Entry{effect, effect->bytes(), 0, ++clock_});
    bytes_ += entries_.at(id).bytes;
    return effect;
}

void EffectRegistry::settle(int64_t id, const std::shared_ptr<Effect> &effect, size_t bytes, int frames,
                            BandPool *pool) {
    std::vector<std::shared_ptr<Effect>> freed;  // destroyed after the lock is let go
    std::lock_guard<std::mutex> guard(lock_);
    // Only the call the pool is lent to may touch it.
    if (pool) {
        bytes_ += pool->bytes() - pool_bytes_;
        pool_bytes_ = pool->bytes();
    }
    auto found = entries_.find(id);
    // Freed by another effect's call while this one ran: it goes when this call lets go.
    if (found == entries_.end() || found->second.effect != effect)
        return;
    bytes_ += bytes - found->second.bytes;
    frames_ += frames - found->second.frames;
    found->second.bytes = bytes;
    found->second.frames = frames;
    if (!over_caps())
        return;
    if (pool && pool_bytes_ > 0) {
        pool->release();
        bytes_ -= pool_bytes_;
        pool_bytes_ = 0;
        if (!over_caps())
            return;
    }
    // The others, least recently drawn first: each first keeps only its last picture, which
    // still serves forward playback; then, if that is not enough, they go whole.
    std::vector<std::unordered_map<int64_t, Entry>::iterator> others;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first != id)
            others.push_back(it);
    std::sort(others.begin(), others.end(), [](const auto &a, const auto &b) { return a->second.used < b->second.used; });
    for (auto it : others) {
        if (!over_caps())
            return;
        Entry &e = it->second;
        // An effect being drawn on another thread is left alone here.
        std::unique_lock<std::mutex> busy(e.effect->lock, std::try_to_lock);
        if (!busy.owns_lock())
            continue;
        e.effect->shrink();
        bytes_ += e.effect->bytes() - e.bytes;
        frames_ += e.effect->held_frames() - e.frames;
        e.bytes = e.effect->bytes();
        e.frames = e.effect->held_frames();
    }
    for (auto it : others) {
        if (!over_caps())
            return;
        bytes_ -= it->second.bytes;
        frames_ -= it->second.frames;
        freed.push_back(std::move(it->second.effect));
        entries_.erase(it);
    }
}

// The pool, made if need be, when no other call holds it; null otherwise or with one thread.
BandPool *EffectRegistry::lend_pool(std::unique_lock<std::mutex> &hold) {
    if (!hold.try_lock())
        return nullptr;
    if (!pool_ && pool_threads_ > 1) {
        try {
            pool_.reset(new BandPool(pool_threads_));
        } catch (...) {
            // no memory for it: this call runs on its own thread
        }
    }
    BandPool *pool = pool_.get();
    if (!pool)
        hold.unlock();
    return pool;
}

bool EffectRegistry::draw(const FILTER_PROC_VIDEO &video, const FilterSettings &settings) {
    const int64_t id = video.object->effect_id;
    std::shared_ptr<Effect> effect = acquire(id);
    if (!effect)
        return false;
    bool ok;
    size_t bytes;
    int frames;
    // Held until the pool's bytes are settled.
    std::unique_lock<std::mutex> pool_hold(pool_lock_, std::defer_lock);
    BandPool *pool;
    {
        std::lock_guard<std::mutex> guard(effect->lock);
        // Lent only now: a call waiting for its effect keeps the pool from no one.
        pool = lend_pool(pool_hold);
        ok = effect->draw(video, settings, caps_.effect_frames, pool);
        if (pool)
            pool->stop();
        bytes = effect->bytes();
        frames = effect->held_frames();
    }
    settle(id, effect, bytes, frames, pool);
    return ok;
}

void EffectRegistry::set_threads(int threads) {
    std::unique_ptr<BandPool> freed;
    std::lock_guard<std::mutex> pool_guard(pool_lock_);
    std::lock_guard<std::mutex> guard(lock_);
    freed.swap(pool_);
    bytes_ -= pool_bytes_;
    pool_bytes_ = 0;
    pool_threads_ = std::max(threads, 1);
}

int EffectRegistry::default_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return (int)std::min(std::max(cores, 1u), 4u);
}

void EffectRegistry::reset(const MemoryCaps &caps, const ImageMemory &memory) {
    std::unordered_map<int64_t, Entry> freed;
    std::unique_ptr<BandPool> freed_pool;
    std::lock_guard<std::mutex> pool_guard(pool_lock_);
    std::lock_guard<std::mutex> guard(lock_);
    freed.swap(entries_);
    freed_pool.swap(pool_);
    pool_bytes_ = 0;
    caps_ = caps;
    memory_ = memory;
    bytes_ = 0;
    frames_ = 0;
}

size_t EffectRegistry::bytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bytes_;
}

int EffectRegistry::frames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
}

int EffectRegistry::effects() const {
    std::lock_guard<std::mutex> guard(lock_);
    return (int)entries_.size();
}

std::shared_ptr<Effect> EffectRegistry::find(int64_t effect_id) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(effect_id);
    return found == entries_.end() ? nullptr : found->second.effect;
}
