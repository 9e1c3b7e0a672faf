// The single-map SIMD blend: MMX only.
#include <mmintrin.h>

#include "blend.h"
#include "blend_step_mmx.h"

namespace {

// Single-map weight source: four weights straight from map_a at element i, map_b ignored; at, for
// the scalar finish, comes from WeightSingle.
struct LanesSingle : WeightSingle {
    static __m64 lanes(const int16_t *map_a, const int16_t *, intptr_t i) { return load_m64(map_a + i); }
};

}  // namespace

void blend_single_mmx(PIXEL_YC *dst, const PIXEL_YC *src, const int16_t *map_a,
                      const int16_t *map_b, int rows, int stride, int width) {
    blend_rows_mmx<LanesSingle>(dst, src, map_a, map_b, rows, stride, width);
}
