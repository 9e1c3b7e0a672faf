#include "blend_choice.h"

#include "base/settings.h"

BlendChoice choose_blend(const MotionStore *store, const KernelTables *tables, FILTER *fp,
                         const int16_t *fetched) {
    const int *check = fp->check;
    BlendChoice choice;
    choice.index = blend_index(tables->sse_usable, check[CHECK_SIMD], check[CHECK_NEXT_FRAME],
                               check[CHECK_MAX]);
    if (check[CHECK_NEXT_FRAME]) {
        // Minimum and maximum do not depend on the order, so the parity buffers serve as
        // they are, whichever holds the current frame.
        choice.map_a = store->even_buffer;
        choice.map_b = store->odd_buffer;
    } else {
        choice.map_a = fetched;
        choice.map_b = nullptr;
    }
    return choice;
}
