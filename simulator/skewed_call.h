// Calls into the plug-in, optionally with a misaligned stack. An MSVC-built 32-bit host
// guarantees only 4-byte stack alignment, so on i686 the test host calls every entry point
// with the stack pointer at 4, 8 and 12 modulo 16 as well as 0: code that keeps SSE values in
// aligned stack slots without realigning its stack faults under such a call.
#pragma once

#include <cstdint>
#include <string>

namespace hostsim {

// THREAD: a thread's entry, unsigned __stdcall entry(void *), as the system starts it.
enum class SkewedCall { ENTRY, INIT, EXIT, UPDATE, PROC, THREAD };

// Calls `fn`, a callback of the given kind, with `argc` arguments. With skew 0, 4, 8 or 12
// (honoured on i686 Windows only) the stack pointer is that value modulo 16 at the call
// instruction; with -1 the call is an ordinary one.
intptr_t skewed_call(SkewedCall kind, void *fn, const intptr_t *args, int argc, int skew);

// Whether a skewed call really reaches its callee with each of the four stack offsets;
// empty when it does (and on other platforms, where nothing is skewed).
std::string check_stack_skew();

}  // namespace hostsim
