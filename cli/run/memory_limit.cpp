/*
 * Estimates how much more memory the run may take and names the tightest limit. memory_room()
 * checks, in turn, the process's address-space and data limits, the cgroup v2 and v1 memory
 * limits, and the machine's available memory and swap. On Windows it checks commit and address
 * space instead. Each candidate passes through least(), which keeps the smallest room left.
 * block_bytes() and thread_stack_bytes() give what one allocation and one thread really cost.
 */
#include "cli/run/memory_limit.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace cli {

namespace {

#if defined(__linux__)

// A "Key:   N kB" line of a /proc file, in bytes; -1 when absent.
long long kib_field(const char *file, const std::string &key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) {
            std::istringstream value(line.substr(key.size()));
            long long kib = -1;
            value >> kib;
            // e.g. "VmSize:  2048 kB" gives 2097152; a line that does not parse gives -1.
            return kib < 0 ? -1 : kib * 1024;
        }
    return -1;
}

// The control group this process is in, as a path under /sys/fs/cgroup: its v2 group, or
// with `v1` its group of the v1 memory controller (older systems, Docker on cgroup v1).
// "" when there is none.
std::string cgroup_dir(bool v1) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        // "0::/a/b" keeps "/a/b" after substr(3).
        if (!v1 && line.compare(0, 4, "0::/") == 0)
            return "/sys/fs/cgroup" + line.substr(3);
        // "4:memory:/path" (or "4:cpu,memory:/path")
        const size_t colon = line.find(':'), path = line.find(":/");
        if (v1 && colon != std::string::npos && path != std::string::npos && path > colon) {
            // Commas on both sides make only a whole controller name match. e.g. "4:cpu,memory:/a"
            // gives ",cpu,memory," and the path /sys/fs/cgroup/memory/a.
            const std::string controllers = "," + line.substr(colon + 1, path - colon - 1) + ",";
            if (controllers.find(",memory,") != std::string::npos)
                return "/sys/fs/cgroup/memory" + line.substr(path + 1);
        }
    }
    return "";
}

long long number_in(const std::string &file) {
    std::ifstream in(file);
    std::string text;
    // "max" is cgroup v2's way of saying there is no limit.
    if (!(in >> text) || text == "max")
        return -1;
    try {
        long long value = std::stoll(text);
        // cgroup v1 writes "no limit" as the largest page-aligned 63-bit number.
        return value >= (1LL << 62) ? -1 : value;
    } catch (...) {
        return -1;
    }
}

void least(MemoryRoom &room, long long limit, long long used, const char *what) {
    if (limit < 0)
        return;
    // When use is unknown, the whole limit is room; use above the limit gives 0, e.g. limit 1000
    // and use 1200.
    size_t left = used < 0 ? (size_t)limit : (size_t)std::max(0LL, limit - used);
    if (left < room.bytes) {
        room.bytes = left;
        room.what = what;
    }
}

#endif

}  // namespace

MemoryRoom memory_room() {
    MemoryRoom room;
#if defined(__linux__)
    rlimit limit;
    // Capped at INT64_MAX so the cast to long long cannot turn negative.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        least(room, (long long)std::min<rlim_t>(limit.rlim_cur, INT64_MAX),
              kib_field("/proc/self/status", "VmSize:"), "the process's address-space limit");
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        least(room, (long long)std::min<rlim_t>(limit.rlim_cur, INT64_MAX),
              kib_field("/proc/self/status", "VmData:"), "the process's data limit");
    const std::string group = cgroup_dir(false);
    if (!group.empty())
        least(room, number_in(group + "/memory.max"), number_in(group + "/memory.current"),
              "the control group's memory limit");
    const std::string group_v1 = cgroup_dir(true);
    if (!group_v1.empty())
        least(room, number_in(group_v1 + "/memory.limit_in_bytes"),
              number_in(group_v1 + "/memory.usage_in_bytes"), "the control group's memory limit");
    // Free swap counts as room, and nothing is taken off as already used.
    const long long available = kib_field("/proc/meminfo", "MemAvailable:");
    const long long swap = kib_field("/proc/meminfo", "SwapFree:");
    if (available >= 0)
        least(room, available + std::max(0LL, swap), 0, "the memory the machine has free");
#elif defined(_WIN32)
    // What the system can still commit (memory and page file), and the address space left.
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
        // Both checks only lower room.bytes, so the smaller of the two wins.
        if (status.ullAvailPageFile < room.bytes) {
            room.bytes = (size_t)status.ullAvailPageFile;
            room.what = "the memory the system can still commit";
        }
        if (status.ullAvailVirtual < room.bytes) {
            room.bytes = (size_t)status.ullAvailVirtual;
            room.what = "the process's address space";
        }
    }
#endif
    return room;
}

size_t block_bytes(size_t bytes) {
#if defined(__linux__)
    constexpr size_t HUGE_PAGE = size_t(2) << 20;
    // Rounds up to whole huge pages as large_pages.cpp's allocator does, plus one page more; e.g.
    // 3 MiB gives 4 + 2 = 6 MiB.
    if (bytes >= HUGE_PAGE)
        return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE + HUGE_PAGE;
#endif
    return bytes;
}

size_t thread_stack_bytes() {
    size_t bytes = size_t(8) << 20;  // glibc's usual default
#if defined(__linux__) && defined(__GLIBC__)
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        size_t stack = 0, guard = 0;
        // The default stack size, plus its guard area when that can be read.
        if (pthread_attr_getstacksize(&attributes, &stack) == 0 && stack > 0)
            bytes = stack;
        if (pthread_attr_getguardsize(&attributes, &guard) == 0)
            bytes += guard;
        pthread_attr_destroy(&attributes);
    }
#elif defined(_WIN32)
    bytes = size_t(2) << 20;  // MinGW's threads reserve 2 MiB each
#endif
    return bytes;
}

}  // namespace cli
