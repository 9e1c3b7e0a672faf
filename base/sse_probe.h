// Start-up check whether the SSE kernels may run.
#pragma once

#include <cstdint>

enum : uint32_t {
    SSE_TRIAL_NO_EXCEPTION = 0,
    STATUS_ILLEGAL_INSTRUCTION_CODE = 0xC000001Du,
};

// Runs the trial SSE instruction; returns the code of the exception it raised, or
// SSE_TRIAL_NO_EXCEPTION.
typedef uint32_t (*SseTrial)(void);

// The decision rule on the CPUID(1) EDX feature bits and the trial's outcome. The trial is
// run only when the feature bits pass.
int sse_decide(uint32_t cpuid_edx, SseTrial trial);

// CPUID plus the real trial. 1 when SSE can be used, else 0.
int sse_probe(void);
