/*
 * Aligned allocation through each system's own call. Every block must be released through
 * aligned_block_free, which matches it.
 */
#include "aligned_memory.h"

#include <cstdlib>

#if defined(_WIN32)
#include <malloc.h>
#endif

void *aligned_block(size_t bytes, size_t alignment) {
#if defined(_WIN32)
    return _aligned_malloc(bytes, alignment);
#else
    void *block = nullptr;
    return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
#endif
}

void aligned_block_free(void *block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    free(block);
#endif
}
