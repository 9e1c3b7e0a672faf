// FNV-1a, the one hash of every comparison of pictures: the tests' recorded outputs, the
// strict host's outcomes and the Windows test host's expected results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/pixel_yc.h"

namespace hostsim {

struct Image;

struct Hash {
    uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void *data, size_t count);
    void number(int64_t n) { bytes(&n, sizeof n); }
};

// Picture columns only (what lies beyond w is not part of the picture), component by
// component, so that the hash is the same on every ABI.
uint64_t picture_hash(const PIXEL_YC *pixels, int w, int h, int max_w);
uint64_t picture_hash(const Image &image);

}  // namespace hostsim
