#include "sse_probe.h"

#include <cpuid.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csetjmp>
#include <csignal>
#endif

int sse_decide(uint32_t cpuid_edx, SseTrial trial) {
    // Bits 23 (MMX), 25 (SSE), 26 (SSE2); bit 24 is masked off, so the signed compare
    // passes exactly when SSE or SSE2 is reported.
    int32_t m = (int32_t)(cpuid_edx & 0x06800000u);
    if (m < 0x01000000)
        return 0;
    uint32_t code = trial();
    if (code == SSE_TRIAL_NO_EXCEPTION)
        return 1;
    return code == STATUS_ILLEGAL_INSTRUCTION_CODE ? 0 : 1;
}

namespace {

// The trial instruction, xorps xmm0, xmm0, as bytes so that it builds without SSE enabled.
#if defined(__SSE__)
#define SSE_TRIAL_INSTRUCTION() __asm__ __volatile__(".byte 0x0f, 0x57, 0xc0" ::: "xmm0", "memory")
#else
#define SSE_TRIAL_INSTRUCTION() __asm__ __volatile__(".byte 0x0f, 0x57, 0xc0" ::: "memory")
#endif

uint32_t cpuid_edx(void) {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    return edx;
}

#if defined(_WIN32)
// MinGW GCC has no __try/__except: a vectored handler notes the code of an exception raised
// by the trial instruction and steps over it (xorps xmm0, xmm0 is 3 bytes: 0F 57 C0).
volatile LONG trial_running = 0;
volatile uint32_t trial_code = SSE_TRIAL_NO_EXCEPTION;

LONG CALLBACK trial_handler(EXCEPTION_POINTERS *info) {
    if (!trial_running)
        return EXCEPTION_CONTINUE_SEARCH;
    trial_code = (uint32_t)info->ExceptionRecord->ExceptionCode;
#if defined(_WIN64)
    info->ContextRecord->Rip += 3;
#else
    info->ContextRecord->Eip += 3;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

uint32_t run_trial(void) {
    trial_code = SSE_TRIAL_NO_EXCEPTION;
    void *handler = AddVectoredExceptionHandler(1, trial_handler);
    if (!handler)
        return SSE_TRIAL_NO_EXCEPTION;
    trial_running = 1;
    SSE_TRIAL_INSTRUCTION();
    trial_running = 0;
    RemoveVectoredExceptionHandler(handler);
    return trial_code;
}
#else
// POSIX reports an unsupported instruction as SIGILL; it stands for the illegal-instruction
// exception code of the rule.
thread_local sigjmp_buf trial_jump;

void trial_sigill(int) { siglongjmp(trial_jump, 1); }

uint32_t run_trial(void) {
    struct sigaction action = {}, previous = {};
    action.sa_handler = trial_sigill;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGILL, &action, &previous) != 0)
        return SSE_TRIAL_NO_EXCEPTION;
    uint32_t code = SSE_TRIAL_NO_EXCEPTION;
    if (sigsetjmp(trial_jump, 1) == 0)
        SSE_TRIAL_INSTRUCTION();
    else
        code = STATUS_ILLEGAL_INSTRUCTION_CODE;
    sigaction(SIGILL, &previous, nullptr);
    return code;
}
#endif

}  // namespace

int sse_probe(void) { return sse_decide(cpuid_edx(), run_trial); }
