#include "../pipeline/simd_level.h"

// Only the MMX variants exist so far; wider ones are installed here once they do.
void lowpass_simd_select(int) {}
