#include "levels.h"

#include "host/callbacks.h"

namespace testsupport {

std::vector<int> all_levels() {
    std::vector<int> list;
    for (int level = SIMD_LEVEL_MMX; level < SIMD_LEVEL_COUNT; ++level)
        list.push_back(level);
    return list;
}

std::vector<int> available_levels() {
    std::vector<int> list;
    for (int level = SIMD_LEVEL_MMX; level <= simd_level_detect(); ++level)
        list.push_back(level);
    return list;
}

std::string lowpass_slot_name(int slot) {
    return "lowpass" + std::to_string(2 * (slot % 7) + 3) + (slot >= 7 ? "_simd" : "");
}

const char *motion_slot_name(int slot) { return slot ? "motion_detect_simd" : "motion_detect"; }

const char *blend_slot_name(int slot) {
    static const char *const names[6] = {"blend_single",      "blend_min",      "blend_max",
                                         "blend_single_simd", "blend_min_simd", "blend_max_simd"};
    return names[slot];
}

KernelTables &tables() { return plugin_core()->tables; }
int installed_level() { return tables().level; }

LevelGuard::LevelGuard() : previous_(installed_level()) {}

LevelGuard::LevelGuard(int level) : previous_(installed_level()) { install(level); }

LevelGuard::~LevelGuard() { kernel_tables_fill(&tables(), previous_); }

bool LevelGuard::install(int level) {
    installed_ = kernel_tables_fill(&tables(), level) == level;
    return installed_;
}

}  // namespace testsupport
