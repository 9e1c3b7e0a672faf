/*
 * Allocates one anonymous mapping with a no-access page on each side of a page-rounded body, and
 * points data_ so that the usable bytes sit flush against one guard. A one-past-the-end or
 * one-before-the-start access then lands in a guard page and faults. The destructor releases the
 * whole mapping in one call.
 */
#include "simulator/guarded_buffer.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace hostsim {

namespace {
size_t page_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return (size_t)sysconf(_SC_PAGESIZE);
#endif
}
}  // namespace

GuardedBuffer::GuardedBuffer(size_t bytes, GuardAt where) : bytes_(bytes) {
    size_t page = page_size();
    // Rounds up to whole pages. For example, 5000 bytes with 4096-byte pages gives an 8192-byte
    // body and a 16384-byte mapping. With END, data_ is first + 3192, so the last byte is at first
    // + 8191, right before the trailing guard.
    size_t body = (bytes + page - 1) / page * page;
    // A zero-byte request still gets a one-page body, so the two guard ranges stay apart. With
    // END, data_ then points exactly at the trailing guard.
    if (body == 0)
        body = page;
    mapping_bytes_ = body + 2 * page;
#if defined(_WIN32)
    mapping_ = VirtualAlloc(nullptr, mapping_bytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!mapping_)
        throw std::runtime_error("VirtualAlloc failed");
    DWORD old;
    VirtualProtect(mapping_, page, PAGE_NOACCESS, &old);
    VirtualProtect((char *)mapping_ + page + body, page, PAGE_NOACCESS, &old);
#else
    mapping_ = mmap(nullptr, mapping_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED)
        throw std::runtime_error("mmap failed");
    mprotect(mapping_, page, PROT_NONE);
    mprotect((char *)mapping_ + page + body, page, PROT_NONE);
#endif
    char *first = (char *)mapping_ + page;
    data_ = where == GuardAt::START ? first : first + body - bytes;
}

GuardedBuffer::~GuardedBuffer() {
#if defined(_WIN32)
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mapping_bytes_);
#endif
}

}  // namespace hostsim
