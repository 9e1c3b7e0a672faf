#include "host2/effect_registry.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

std::shared_ptr<Effect> EffectRegistry::acquire(const Key &key, uint64_t *round) {
    std::vector<std::shared_ptr<Effect>> freed;  // destroyed after the lock is let go
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t now = ++clock_;
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        *round = last_round_ = now - found->second.used;
        found->second.used = now;
        if (found->second.effect)
            return found->second.effect;
    } else {
        *round = last_round_;
    }
    // Made under the lock: the core's processor probe must not run twice at once.
    std::shared_ptr<Effect> effect(new (std::nothrow) Effect(memory_));
    if (!effect || !effect->start())
        return nullptr;
    // What it holds is claimed with its first call.
    if (found != entries_.end()) {
        found->second.effect = effect;
        return effect;
    }
    entries_.emplace(key, Entry{effect, 0, 0, now});
    // Effects that hold nothing are remembered by their last draw, as many as a few times the
    // pictures the budget holds; beyond that the least recently drawn are forgotten.
    const size_t most = 2 * (size_t)std::max(caps_.total_frames, 0) + 64;
    if (entries_.size() > most) {
        std::vector<Entries::iterator> empty;
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.frames == 0 && !(it->first == key))
                empty.push_back(it);
        std::sort(empty.begin(), empty.end(), [](const auto &a, const auto &b) { return a->second.used < b->second.used; });
        for (auto it : empty) {
            if (entries_.size() <= most)
                break;
            if (it->second.effect) {
                std::unique_lock<std::mutex> busy(it->second.effect->lock, std::try_to_lock);
                if (!busy.owns_lock())
                    continue;
                busy.unlock();
                bytes_ -= it->second.bytes;
                freed.push_back(std::move(it->second.effect));
            }
            entries_.erase(it);
        }
    }
    return effect;
}

bool EffectRegistry::fits(size_t bytes, int frames) const {
    return bytes <= caps_.total_bytes && bytes_ <= caps_.total_bytes - bytes &&
           (int64_t)frames_ + frames <= caps_.total_frames;
}

// The entry's share brought up to what its effect holds now; its lock is held.
void EffectRegistry::account(Entry &e) {
    const size_t bytes = e.effect->bytes();
    const int frames = e.effect->pictures();
    bytes_ = bytes_ - e.bytes + bytes;
    frames_ += frames - e.frames;
    e.bytes = bytes;
    e.frames = frames;
}

bool EffectRegistry::claim(const Key &key, const std::shared_ptr<Effect> &effect, int w, int h, int n,
                           uint64_t round, BandPool *&pool, std::unique_lock<std::mutex> &pool_hold) {
    std::unique_lock<std::mutex> guard(lock_);
    bool kept_neighbours = false;
    for (;;) {
        // Forgotten while this call waited for its effect: it comes back as it is now; made
        // anew by another call meanwhile: that one keeps the history, this call passes.
        auto mine = entries_.find(key);
        if (mine == entries_.end())
            mine = entries_.emplace(key, Entry{effect, 0, 0, clock_}).first;
        Entry &me = mine->second;
        if (me.effect && me.effect != effect)
            return false;
        if (!me.effect)
            me = Entry{effect, 0, 0, me.used};
        account(me);
        const size_t want = effect->call_bytes(w, h);
        if (want == SIZE_MAX)
            return false;
        const int want_frames = effect->call_pictures(w, h);
        size_t pool_want = 0;
        if (pool) {
            const size_t rows = (size_t)(pool->threads() - 1) * slice_scratch_bytes(Effect::BAND_ROWS, w);
            pool_want = rows > pool_bytes_ ? rows - pool_bytes_ : 0;
        }
        const size_t extra = (want > me.bytes ? want - me.bytes : 0) + pool_want;
        const int extra_frames = std::max(want_frames - me.frames, 0);
        // Without a history, room for the call after it too, or the effects with one would
        // be pushed out in turn.
        const bool history = effect->has_history(w, h);
        const size_t passing = history ? 0 : Effect::passing_bytes(w, h);
        const size_t need = extra <= SIZE_MAX - passing ? extra + passing : SIZE_MAX;
        const int need_frames = extra_frames + (history ? 0 : 1);
        if (fits(need, need_frames)) {
            bytes_ += extra;
            frames_ += extra_frames;
            me.bytes += extra - pool_want;
            me.frames += extra_frames;
            pool_bytes_ += pool_want;
            ++running_;
            most_bytes_ = std::max(most_bytes_, bytes_);
            most_frames_ = std::max(most_frames_, frames_);
            return true;
        }
        // The pool's working rows cost only speed.
        if (pool) {
            pool->release();
            bytes_ -= pool_bytes_;
            pool_bytes_ = 0;
            pool = nullptr;
            pool_hold.unlock();
            continue;
        }
        std::vector<Entries::iterator> others;
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it != mine && it->second.frames > 0)
                others.push_back(it);
        std::sort(others.begin(), others.end(), [](const auto &a, const auto &b) { return a->second.used < b->second.used; });
        // First what costs the others nothing in forward playback, least recently drawn
        // first; then this effect's own pictures that are no neighbour of this frame; then
        // the history of an effect not drawn in this round. An effect being drawn on another
        // thread is left alone.
        bool found = false;
        for (auto it : others) {
            if (fits(need, need_frames))
                break;
            std::unique_lock<std::mutex> busy(it->second.effect->lock, std::try_to_lock);
            if (!busy.owns_lock())
                continue;
            const size_t before = it->second.bytes;
            it->second.effect->shrink();
            account(it->second);
            found = found || it->second.bytes < before;
        }
        if (found)
            continue;
        if (!kept_neighbours) {
            kept_neighbours = true;
            effect->keep_neighbours(n);
            continue;
        }
        for (auto it : others) {
            // Drawn since this effect was drawn last: in this round, and needed again first.
            if (round == UINT64_MAX || it->second.used + round >= me.used)
                continue;
            std::unique_lock<std::mutex> busy(it->second.effect->lock, std::try_to_lock);
            if (!busy.owns_lock())
                continue;
            it->second.effect->forget();
            account(it->second);
            found = true;
            break;
        }
        if (found)
            continue;
        // Calls running now hold what they claimed only until they end.
        if (running_ > 0) {
            settled_.wait(guard);
            continue;
        }
        return false;
    }
}

void EffectRegistry::settle(const Key &key, const std::shared_ptr<Effect> &effect, BandPool *pool, bool claimed) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the call the pool is lent to may touch it.
        if (pool) {
            bytes_ = bytes_ - pool_bytes_ + pool->bytes();
            pool_bytes_ = pool->bytes();
        }
        if (claimed)
            --running_;
        auto found = entries_.find(key);
        if (found != entries_.end() && found->second.effect == effect) {
            account(found->second);
            // An effect that found no room holds nothing: only its last draw is remembered.
            if (!claimed) {
                bytes_ -= found->second.bytes;
                found->second = Entry{nullptr, 0, 0, found->second.used};
            }
        }
    }
    settled_.notify_all();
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
    const OBJECT_INFO &object = *video.object;
    if (object.width <= 0 || object.height <= 0 || object.frame < 0)
        return false;  // no picture, or no frame the history could hold
    const Key key{object.effect_id, object.id};
    uint64_t round;
    std::shared_ptr<Effect> effect = acquire(key, &round);
    if (!effect)
        return false;
    bool filtered = false;
    // Held until the pool's bytes are settled.
    std::unique_lock<std::mutex> pool_hold(pool_lock_, std::defer_lock);
    std::lock_guard<std::mutex> guard(effect->lock);
    // Lent only now: a call waiting for its effect keeps the pool from no one.
    BandPool *pool = lend_pool(pool_hold);
    const bool claimed = claim(key, effect, object.width, object.height, object.frame, round, pool, pool_hold);
    if (claimed)
        filtered = effect->draw(video, settings, caps_.effect_frames, pool);
    else
        effect->forget();  // its share goes to the effects that keep theirs
    if (pool)
        pool->stop();
    settle(key, effect, pool, claimed);
    return filtered;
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
    Entries freed;
    std::unique_ptr<BandPool> freed_pool;
    std::lock_guard<std::mutex> pool_guard(pool_lock_);
    std::lock_guard<std::mutex> guard(lock_);
    freed.swap(entries_);
    freed_pool.swap(pool_);
    pool_bytes_ = 0;
    caps_ = caps;
    memory_ = memory;
    bytes_ = most_bytes_ = 0;
    frames_ = most_frames_ = 0;
    last_round_ = UINT64_MAX;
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
    int alive = 0;
    for (const auto &e : entries_)
        alive += e.second.frames > 0;
    return alive;
}

size_t EffectRegistry::most_bytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return most_bytes_;
}

int EffectRegistry::most_frames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return most_frames_;
}

std::shared_ptr<Effect> EffectRegistry::find(int64_t effect_id, int64_t object_id) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(Key{effect_id, object_id});
    return found == entries_.end() ? nullptr : found->second.effect;  // null too when it found no room
}
