// What the kernel tests share: guarded buffers (from the host simulator), hashes, seeds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/guarded_buffer.h"

namespace testsupport {

using hostsim::GuardAt;
using hostsim::GuardedBuffer;

// FNV-1a over a byte range, to prove that inputs come out of a kernel unchanged.
uint64_t hash_bytes(const void *data, size_t bytes);

// Deterministic generator; every randomised test prints its seed on failure.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)(state >> 16);
    }
    int range(int low, int high) { return low + (int)(next() % (uint32_t)(high - low + 1)); }
};

// The seed of a randomised test: VANTREL_TEST_SEED when set, else a fixed default.
uint64_t test_seed(uint64_t fallback = 20261214);

// x87 tag word; 0xFFFF means every register is empty (the state EMMS leaves).
unsigned x87_tag_word();

}  // namespace testsupport
