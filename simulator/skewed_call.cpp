#include "simulator/skewed_call.h"

#include <initializer_list>

#include "host/aviutl_filter.h"

#if defined(_WIN32) && defined(__i386__)
// hostsim_skewed_thunk(fn, argc, args, skew): aligns the stack down to 16 bytes, pads it so
// that after the arguments are pushed the stack pointer is `skew` modulo 16, calls `fn` and
// restores the stack from the frame pointer (so cdecl and stdcall callees both work).
extern "C" intptr_t __attribute__((cdecl)) hostsim_skewed_thunk(void *fn, int argc, const intptr_t *args, int skew);
__asm__(
    ".text\n"
    ".globl _hostsim_skewed_thunk\n"
    "_hostsim_skewed_thunk:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 8(%ebp), %eax\n"
    "    movl 12(%ebp), %ecx\n"
    "    movl 16(%ebp), %esi\n"
    "    movl 20(%ebp), %edx\n"
    "    andl $-16, %esp\n"
    "    leal (%edx,%ecx,4), %edi\n"
    "    negl %edi\n"
    "    andl $15, %edi\n"
    "    subl %edi, %esp\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    decl %ecx\n"
    "    pushl (%esi,%ecx,4)\n"
    "    jmp 1b\n"
    "2:  call *%eax\n"
    "    leal -8(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n"
    // The stack pointer the caller had at its call instruction.
    ".globl _hostsim_stack_at_call\n"
    "_hostsim_stack_at_call:\n"
    "    leal 4(%esp), %eax\n"
    "    ret\n");
extern "C" intptr_t __attribute__((cdecl)) hostsim_stack_at_call(void);
#endif

namespace hostsim {

intptr_t skewed_call(SkewedCall kind, void *fn, const intptr_t *args, int argc, int skew) {
#if defined(_WIN32) && defined(__i386__)
    if (skew >= 0)
        return hostsim_skewed_thunk(fn, argc, args, skew & 15);
#else
    (void)argc;
    (void)skew;
#endif
    switch (kind) {
    case SkewedCall::ENTRY:
        return (intptr_t)((GetFilterTableFunc)fn)();
    case SkewedCall::INIT:
    case SkewedCall::EXIT:
        return ((FilterInitFunc)fn)((FILTER *)args[0]);
    case SkewedCall::UPDATE:
        return ((FilterUpdateFunc)fn)((FILTER *)args[0], (int)args[1]);
    case SkewedCall::PROC:
        return ((FilterProcFunc)fn)((FILTER *)args[0], (FILTER_PROC_INFO *)args[1]);
    case SkewedCall::THREAD:
#if defined(_WIN32)
        return (intptr_t)((unsigned(__stdcall *)(void *))fn)((void *)args[0]);
#else
        return (intptr_t)((unsigned (*)(void *))fn)((void *)args[0]);
#endif
    }
    return 0;
}

std::string check_stack_skew() {
#if defined(_WIN32) && defined(__i386__)
    for (int skew : {0, 4, 8, 12}) {
        intptr_t sp = skewed_call(SkewedCall::ENTRY, (void *)hostsim_stack_at_call, nullptr, 0, skew);
        if ((sp & 15) != skew)
            return "asked for " + std::to_string(skew) + " modulo 16, the callee saw " + std::to_string(sp & 15);
    }
#endif
    return "";
}

}  // namespace hostsim
