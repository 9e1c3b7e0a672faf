/*
 * Hashes pictures FNV-1a style: bytes xors each byte into the running value and then multiplies,
 * and picture_hash feeds each pixel's three components row by row, skipping columns from w to
 * max_w.
 */
#include "simulator/picture_hash.h"

#include "simulator/host_simulator.h"

namespace hostsim {

void Hash::bytes(const void *data, size_t count) {
    const unsigned char *p = (const unsigned char *)data;
    for (size_t i = 0; i < count; ++i) {
        value ^= p[i];
        value *= 0x100000001b3ull;
    }
}

uint64_t picture_hash(const PIXEL_YC *pixels, int w, int h, int max_w) {
    Hash hash;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PIXEL_YC &p = pixels[(size_t)y * max_w + x];
            // Copying into a packed array keeps any struct padding out of the hash.
            const int16_t v[3] = {p.y, p.cb, p.cr};
            hash.bytes(v, sizeof v);
        }
    return hash.value;
}

uint64_t picture_hash(const Image &image) {
    return picture_hash(image.pixels.data(), image.w, image.h, image.max_w);
}

}  // namespace hostsim
