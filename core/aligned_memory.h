// Aligned blocks for the pictures and maps the SIMD kernels read, on both systems.
#pragma once

#include <cstddef>

// Null when the memory is not there; `alignment` is a power of two, at least a pointer's size.
void *aligned_block(size_t bytes, size_t alignment);
void aligned_block_free(void *block);
