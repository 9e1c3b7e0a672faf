#include "../pipeline/simd_level.h"

// Only the MMX variants exist so far; wider ones are installed here once they do.
void blend_simd_select(int) {}
