/*
 * Lists SIMD levels, builds per-level kernel contexts, maps each variant to its entry in them, and
 * swaps the plug-in instance's level. A LevelKernels fills two contexts of its own with dsp_init,
 * one at the scalar level and one at its level. Variants pick a side with side(simd) and then a
 * kernel within it.
 */
#include "levels.h"

#include "host/callbacks.h"
#include "core/kernel_tables.h"

namespace testsupport {

std::vector<int> all_levels() {
    std::vector<int> list;
    for (int level = SIMD_LEVEL_MMX; level < SIMD_LEVEL_COUNT; ++level)
        list.push_back(level);
    return list;
}

std::vector<int> available_levels() {
    std::vector<int> list;
    // Counts up from SIMD_LEVEL_MMX to the detected level inclusive; where detection reports a
    // level below MMX, the list is empty.
    for (int level = SIMD_LEVEL_MMX; level <= simd_level_detect(); ++level)
        list.push_back(level);
    return list;
}

bool level_available(int level) { return level >= SIMD_LEVEL_MMX && level <= simd_level_detect(); }

LevelKernels::LevelKernels(int level_) : level(level_) {
    dsp_init(&scalar, SIMD_LEVEL_SCALAR);
    dsp_init(&simd, level);
}

std::string LowpassVariant::name() const { return "lowpass" + std::to_string(taps) + (simd ? "_simd" : ""); }

LowpassKernel LowpassVariant::in(const LevelKernels &kernels) const {
    // Odd lengths map to consecutive entries: taps 3 gives filter[0], 7 gives filter[2] and 15
    // gives filter[6].
    return kernels.side(simd).lowpass.filter[(taps - 3) / 2];
}

std::vector<LowpassVariant> lowpass_variants() {
    std::vector<LowpassVariant> list;
    for (int simd = 0; simd <= 1; ++simd)
        for (int taps = 3; taps <= 15; taps += 2)
            list.push_back({taps, simd != 0});
    return list;
}

const char *BlendVariant::name() const {
    static const char *const names[2][3] = {{"blend_single", "blend_min", "blend_max"},
                                            {"blend_single_simd", "blend_min_simd", "blend_max_simd"}};
    return names[simd][(int)kind];
}

BlendKernel BlendVariant::in(const LevelKernels &kernels) const {
    const BlendDsp &blend = kernels.side(simd).blend;
    switch (kind) {
    case BlendKind::MIN: return blend.min;
    case BlendKind::MAX: return blend.max;
    // SINGLE, and any other value, takes single.
    default: return blend.single;
    }
}

std::vector<BlendVariant> blend_variants() {
    std::vector<BlendVariant> list;
    for (bool simd : {false, true})
        for (BlendKind kind : {BlendKind::SINGLE, BlendKind::MIN, BlendKind::MAX})
            list.push_back({kind, simd});
    return list;
}

int PluginLevel::current() { return plugin_core()->tables.level; }

PluginLevel::PluginLevel() : previous_(current()) {}

PluginLevel::PluginLevel(int level) : previous_(current()) { install(level); }

// Refills the tables with the level recorded at construction, whether or not install ran or
// succeeded.
PluginLevel::~PluginLevel() { kernel_tables_fill(&plugin_core()->tables, previous_); }

bool PluginLevel::install(int level) {
    // kernel_tables_fill returns the level it installed, so a narrower level than the one asked
    // for makes installed false.
    installed_ = kernel_tables_fill(&plugin_core()->tables, level) == level;
    return installed_;
}

}  // namespace testsupport
