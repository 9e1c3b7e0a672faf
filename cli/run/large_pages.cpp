// The tool's allocations (linked into the executable only): blocks of picture size ask the
// system for transparent huge pages. Every picture of a 1080p stream takes over 3000 small
// pages; each costs a fault when first touched and a TLB entry while in use, which a
// virtual machine makes dear. Huge pages cut both by 512. Where the system offers them only
// on request (the usual setting), this request is the difference; elsewhere it changes
// nothing. Allocation stays malloc and free underneath, so every pairing holds as before.
// Blocks of 2 MiB and more are whole aligned huge pages, so that the stream's frames (of
// 3 MiB at 1080p 4:2:0) form them too.
// Measured with the threaded run (120 frames of 1080i, best of 6, interleaved runs): 16-bit
// 4:4:4 0.93 s -> 0.65 s on one thread and 0.51 s -> 0.36 s on eight; 8-bit 4:2:0 0.72 s ->
// 0.64 s and 0.31 s -> 0.28 s; page faults of an eight-thread 4:4:4 run 24900 -> 7000.
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

void *allocate(std::size_t bytes) {
    if (bytes < HUGE_PAGE) {
        void *block = std::malloc(bytes ? bytes : 1);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    // Whole huge pages, aligned: a frame of 1080p 4:2:0 (3 MiB) then takes two faults where
    // it took 760 small ones, which are what a short run's start-up spends its time on.
    const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void *block = std::aligned_alloc(HUGE_PAGE, rounded);
    if (!block)
        throw std::bad_alloc();
    madvise(block, rounded, MADV_HUGEPAGE);  // advice only: errors are moot
    return block;
}

// Under a limit on address space, every thread allocates from the one arena: glibc would
// otherwise give each thread that allocates (the reader, the writer) an arena of its own,
// which reserves 64 MiB of address space at once, so that a run the memory check let through
// would fail at its first frames only when it has threads. Without a limit nothing changes.
struct OneArenaUnderLimit {
    OneArenaUnderLimit() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
        rlimit limit;
        if ((getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) ||
            (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY))
            mallopt(M_ARENA_MAX, 1);
#endif
    }
} one_arena_under_limit;

}  // namespace

void *operator new(std::size_t bytes) { return allocate(bytes); }
void *operator new[](std::size_t bytes) { return allocate(bytes); }
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
    try {
        return allocate(bytes);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t bytes, const std::nothrow_t &tag) noexcept {
    return operator new(bytes, tag);
}
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }

#endif
