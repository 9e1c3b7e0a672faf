#include "blend_choice.h"

#include "base/settings.h"
#include "kernel_tables.h"
#include "motion_store.h"

BlendChoice choose_blend(FILTER *fp, const int16_t *fetched) {
    const int *check = fp->check;
    BlendChoice choice;
    choice.index = blend_index(check[CHECK_SIMD], check[CHECK_NEXT_FRAME], check[CHECK_MAX]);
    if (check[CHECK_NEXT_FRAME]) {
        // Minimum and maximum do not depend on the order, so the parity buffers serve as
        // they are, whichever holds the current frame.
        choice.map_a = motion_store.even_buffer;
        choice.map_b = motion_store.odd_buffer;
    } else {
        choice.map_a = fetched;
        choice.map_b = nullptr;
    }
    return choice;
}
