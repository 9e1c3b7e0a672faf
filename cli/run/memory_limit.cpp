#include "cli/run/memory_limit.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#if defined(__linux__)
#include <sys/resource.h>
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
            return kib < 0 ? -1 : kib * 1024;
        }
    return -1;
}

// The control group (v2) this process is in, as a path under /sys/fs/cgroup, or "".
std::string cgroup_dir() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 4, "0::/") == 0)
            return "/sys/fs/cgroup" + line.substr(3);
    return "";
}

long long number_in(const std::string &file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text == "max")
        return -1;
    try {
        return std::stoll(text);
    } catch (...) {
        return -1;
    }
}

void least(MemoryRoom &room, long long limit, long long used, const char *what) {
    if (limit < 0)
        return;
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
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        least(room, (long long)std::min<rlim_t>(limit.rlim_cur, INT64_MAX),
              kib_field("/proc/self/status", "VmSize:"), "the process's address-space limit");
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        least(room, (long long)std::min<rlim_t>(limit.rlim_cur, INT64_MAX),
              kib_field("/proc/self/status", "VmData:"), "the process's data limit");
    const std::string group = cgroup_dir();
    if (!group.empty())
        least(room, number_in(group + "/memory.max"), number_in(group + "/memory.current"),
              "the control group's memory limit");
    const long long available = kib_field("/proc/meminfo", "MemAvailable:");
    const long long swap = kib_field("/proc/meminfo", "SwapFree:");
    if (available >= 0)
        least(room, available + std::max(0LL, swap), 0, "the memory the machine has free");
#elif defined(_WIN32)
    // What the system can still commit (memory and page file), and the address space left.
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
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

}  // namespace cli
