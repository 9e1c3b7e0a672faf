// The tool's allocations (linked into the executable only): blocks of picture size ask the
// system for transparent huge pages. Every picture of a 1080p stream takes over 3000 small
// pages; each costs a fault when first touched and a TLB entry while in use, which a
// virtual machine makes dear. Huge pages cut both by 512. Where the system offers them only
// on request (the usual setting), this request is the difference; elsewhere it changes
// nothing. Allocation stays malloc and free underneath, so every pairing holds as before.
// Measured with the threaded run (120 frames of 1080i, best of 6, interleaved runs): 16-bit
// 4:4:4 0.93 s -> 0.65 s on one thread and 0.51 s -> 0.36 s on eight; 8-bit 4:2:0 0.72 s ->
// 0.64 s and 0.31 s -> 0.28 s; page faults of an eight-thread 4:4:4 run 24900 -> 7000.
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)

namespace {

constexpr std::size_t LARGE_BLOCK = std::size_t(4) << 20;

void *allocate(std::size_t bytes) {
    void *block = std::malloc(bytes ? bytes : 1);
    if (!block)
        throw std::bad_alloc();
    if (bytes >= LARGE_BLOCK) {
        // The whole pages inside the block; a huge page forms wherever 2 MiB of them align.
        const std::size_t page = (std::size_t)sysconf(_SC_PAGESIZE);
        std::size_t start = ((std::size_t)block + page - 1) / page * page;
        std::size_t end = ((std::size_t)block + bytes) / page * page;
        if (end > start)
            madvise((void *)start, end - start, MADV_HUGEPAGE);  // advice only: errors are moot
    }
    return block;
}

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
