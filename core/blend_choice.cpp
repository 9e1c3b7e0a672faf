#include "blend_choice.h"

BlendChoice choose_blend(const MotionStore *store, const KernelTables *tables,
                         const FilterSettings &settings, const int16_t *fetched) {
    BlendChoice choice;
    choice.index = blend_index(tables->sse_usable, settings.simd, settings.next_frame, settings.use_max);
    if (settings.next_frame) {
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
