/* Preloaded into 32-bit Wine when it runs under qemu-user (scripts/test-win32), never built
 * into the plug-in or the test host.
 *
 * Wine reserves the Windows address ranges with mmap(MAP_FIXED_NOREPLACE) and relies on the
 * kernel's answer: the range itself, or EEXIST. qemu-user 7.2 treats the flag as a plain
 * hint and maps somewhere else, so Wine takes stray reservations for its own and finally
 * cannot place the shared user data page. This wrapper restores the kernel's meaning: a
 * NOREPLACE mapping that did not land where asked is undone and reported as EEXIST.
 *
 * Built with: gcc -m32 -O2 -fPIC -shared -nostdlib (no 32-bit C library needed to link;
 * errno is resolved from the process's libc at run time). */
#include <stddef.h>

#define MAP_FIXED_NOREPLACE_FLAG 0x100000
#define EEXIST_CODE 17
#define SYS_OLD_MMAP 90 /* takes a pointer to its six arguments */
#define SYS_MUNMAP 91

extern int *__errno_location(void);

static long syscall1(long number, long a) {
    long result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a) : "memory");
    return result;
}

static long syscall2(long number, long a, long b) {
    long result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b) : "memory");
    return result;
}

static void *map(void *addr, size_t length, int prot, int flags, int fd, long long offset) {
    long args[6] = {(long)addr, (long)length, prot, flags, fd, (long)offset};
    long result = syscall1(SYS_OLD_MMAP, (long)args);
    if ((unsigned long)result > -4096UL) {
        *__errno_location() = (int)-result;
        return (void *)-1;
    }
    if ((flags & MAP_FIXED_NOREPLACE_FLAG) && addr && (void *)result != addr) {
        syscall2(SYS_MUNMAP, result, (long)length);
        *__errno_location() = EEXIST_CODE;
        return (void *)-1;
    }
    return (void *)result;
}

void *mmap(void *addr, size_t length, int prot, int flags, int fd, long offset) {
    return map(addr, length, prot, flags, fd, offset);
}

void *mmap64(void *addr, size_t length, int prot, int flags, int fd, long long offset) {
    return map(addr, length, prot, flags, fd, offset);
}
