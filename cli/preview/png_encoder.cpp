#include "cli/preview/png_encoder.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

namespace cli {
namespace {

// stb grows its buffers without checking realloc's result, so a failed allocation throws
// instead; the blocks it still held are freed here, since its own code never gets to.
struct Blocks {
    std::vector<void *> live;

    void *take(void *block) {
        if (!block)
            throw std::bad_alloc();
        live.push_back(block);
        return block;
    }
    void forget(void *block) {
        for (void *&b : live)
            if (b == block) {
                b = live.back();
                live.pop_back();
                return;
            }
    }
    ~Blocks() {
        for (void *b : live)
            std::free(b);
    }
};

thread_local Blocks *blocks = nullptr;

void *png_malloc(size_t bytes) { return blocks->take(std::malloc(bytes)); }

void *png_realloc(void *old, size_t bytes) {
    void *block = std::realloc(old, bytes);
    if (!block)
        throw std::bad_alloc();  // `old` is still live, and freed with the rest
    if (block != old) {
        if (old)
            blocks->forget(old);
        blocks->take(block);
    }
    return block;
}

void png_free(void *block) {
    if (block)
        blocks->forget(block);
    std::free(block);
}

}  // namespace
}  // namespace cli

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STBIW_MALLOC(bytes) cli::png_malloc(bytes)
#define STBIW_REALLOC(block, bytes) cli::png_realloc(block, bytes)
#define STBIW_FREE(block) cli::png_free(block)
#include <stb_image_write.h>

namespace cli {
namespace {

void to_sink(void *context, void *data, int bytes) {
    (*static_cast<const std::function<void(const uint8_t *, size_t)> *>(context))(
        static_cast<const uint8_t *>(data), (size_t)bytes);
}

}  // namespace

bool encode_rgb_png(const uint8_t *rgb, int width, int height, size_t stride, std::string &error,
                    const std::function<void(const uint8_t *, size_t)> &sink) {
    // The encoder counts bytes in int, its filtered rows and its output alike; the output of
    // incompressible rows is somewhat larger than they are, so keep well clear of the limit.
    if (width <= 0 || height <= 0 || stride > (size_t)INT_MAX ||
        ((size_t)width * 3 + 1) * (size_t)height > (size_t)INT_MAX / 2) {
        error = "the picture is too large for a PNG file";
        return false;
    }
    Blocks owned;
    Blocks *outer = blocks;
    blocks = &owned;
    int done = 0;
    try {
        done = stbi_write_png_to_func(to_sink, const_cast<std::function<void(const uint8_t *, size_t)> *>(&sink),
                                      width, height, 3, rgb, (int)stride);
    } catch (const std::bad_alloc &) {
        done = 0;
    }
    blocks = outer;
    if (!done)
        error = "out of memory";
    return done != 0;
}

}  // namespace cli
