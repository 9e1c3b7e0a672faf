// The processor's vector register state, as kernels must leave it.
#pragma once

namespace testsupport {

// Whether XGETBV(1) reports which register states are in use (CPUID 0Dh.1: EAX bit 2).
bool register_use_readable();

// XGETBV(1) bit 2: the upper halves of the 256-bit registers hold something. Left so by a
// kernel, every SSE instruction after it pays for them.
bool upper_halves_in_use();

// Clears the upper halves (VZEROUPPER); only where the processor has AVX.
void clear_upper_halves();

}  // namespace testsupport
