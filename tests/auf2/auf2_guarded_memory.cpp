/*
 * Hands the plug-in's registry an allocator whose blocks each end at a guard page. Each buffer is
 * kept in a mutex-guarded map keyed by its data pointer until release finds and destroys it.
 */
#include "tests/auf2/auf2_guarded_memory.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "host2/plugin2.h"
#include "simulator/guarded_buffer.h"

namespace auf2test {

namespace {

std::mutex blocks_lock;
std::map<void *, std::unique_ptr<hostsim::GuardedBuffer>> blocks;

void *guarded_alloc(size_t bytes) {
    std::unique_ptr<hostsim::GuardedBuffer> block;
    try {
        block = std::make_unique<hostsim::GuardedBuffer>(bytes, hostsim::GuardAt::END);
    } catch (...) {
        // A failed guarded allocation reports plain out-of-memory to the caller.
        return nullptr;
    }
    void *data = block->data();
    std::lock_guard<std::mutex> guard(blocks_lock);
    blocks[data] = std::move(block);
    return data;
}

void guarded_release(void *data) {
    // Declared before the lock, so the buffer is destroyed after the lock is released. A pointer
    // not in the map is ignored.
    std::unique_ptr<hostsim::GuardedBuffer> block;
    std::lock_guard<std::mutex> guard(blocks_lock);
    auto found = blocks.find(data);
    if (found != blocks.end()) {
        block = std::move(found->second);
        blocks.erase(found);
    }
}

}  // namespace

ImageMemory guarded_memory() { return ImageMemory{guarded_alloc, guarded_release}; }

void use_guarded_memory() { use_guarded_memory(MemoryCaps{}); }

void use_guarded_memory(const MemoryCaps &caps) { plugin2_registry().reset(caps, guarded_memory()); }

}  // namespace auf2test
