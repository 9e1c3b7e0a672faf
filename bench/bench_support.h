// Shared pieces of the benchmarks: picture sizes, random pictures, and the memcpy baseline
// every figure is read against. Throughput is (bytes read once + bytes written) / time.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pixel_yc.h"
#include "base/simd_level.h"
#include "pipeline/kernel_tables.h"

namespace benchsupport {

struct Size {
    int w, h;
};
constexpr Size SD = {720, 480};
constexpr Size HD = {1920, 1080};

// A picture of nominal values (y 0..4096, cb/cr -2048..2048), rows `stride` pixels apart.
std::vector<PIXEL_YC> random_picture(int w, int h, int stride, uint32_t seed);

inline const char *level_name(int level) { return simd_level_name(level); }

// Installs a register width for one benchmark and puts the previous one back.
struct LevelScope {
    int previous;
    explicit LevelScope(int level) : previous(simd_level()) { simd_select(level); }
    ~LevelScope() { simd_select(previous); }
};

}  // namespace benchsupport
