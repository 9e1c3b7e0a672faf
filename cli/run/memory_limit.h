// How much more memory this process may take: the least of what its own limits leave
// (address space and data limits, the control group's memory.max) and what the machine
// has free. A run checks its whole need against it once, after the first frame, so that a
// picture too large for the limits fails the same way at every thread count instead of at
// whichever allocation comes first.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

struct MemoryRoom {
    size_t bytes = SIZE_MAX;  // SIZE_MAX: no limit known
    std::string what;         // which limit leaves the least, for messages
};

MemoryRoom memory_room();

// The address space each thread the run starts takes for its stack (its guard page
// included), which an address-space limit counts.
size_t thread_stack_bytes();

// The address space a block of `bytes` takes: blocks of 2 MiB and more are whole huge pages,
// aligned (large_pages.cpp), which the allocator gets by asking for one huge page more.
size_t block_bytes(size_t bytes);

}  // namespace cli
