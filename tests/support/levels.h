// The register widths tests and benchmarks run the kernels at, each family's kernels by the
// names the design gives them, and the guard that narrows the plug-in instance for the tests
// that run it through the host simulator.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/simd_level.h"
#include "core/dsp.h"

namespace testsupport {

// Every level, narrowest first; and those this processor and system offer.
std::vector<int> all_levels();
std::vector<int> available_levels();
bool level_available(int level);

// The kernels a test or benchmark runs at one level, in contexts of its own, filled as the
// frame path fills its tables: the plain kernels and the level's SIMD kernels. Nothing shared
// is changed, so any number may exist at once, at any levels.
struct LevelKernels {
    explicit LevelKernels(int level_);
    int level;
    VantrelDsp scalar, simd;
    const VantrelDsp &side(bool use_simd) const { return use_simd ? simd : scalar; }
};

// One low-pass kernel by length and half: "lowpass7", "lowpass7_simd".
struct LowpassVariant {
    int taps;  // 3, 5, ..., 15
    bool simd;
    std::string name() const;
    LowpassKernel in(const LevelKernels &kernels) const;
    LowpassVariant scalar() const { return {taps, false}; }
};
// The seven plain lengths, then the seven SIMD ones.
std::vector<LowpassVariant> lowpass_variants();

// The motion kernel of one half: "motion_detect", "motion_detect_simd".
struct MotionVariant {
    bool simd;
    const char *name() const { return simd ? "motion_detect_simd" : "motion_detect"; }
    MotionKernel in(const LevelKernels &kernels) const { return kernels.side(simd).motion.detect; }
};

// One blend kernel by the weight it takes and half: "blend_min", "blend_max_simd".
enum class BlendKind { SINGLE, MIN, MAX };
struct BlendVariant {
    BlendKind kind;
    bool simd;
    const char *name() const;
    BlendKernel in(const LevelKernels &kernels) const;
    bool two_maps() const { return kind != BlendKind::SINGLE; }
    BlendVariant scalar() const { return {kind, false}; }
    BlendVariant with_simd() const { return {kind, true}; }
};
// single, min, max plain, then the same three SIMD.
std::vector<BlendVariant> blend_variants();

// Installs a level in the plug-in instance's tables, the ones the editor's callbacks (and so
// the host simulator) run, and puts back, when it goes, the level installed before it. Only
// tests that run the plug-in use it; kernel tests take a LevelKernels of their own.
class PluginLevel {
  public:
    PluginLevel();                    // installs nothing yet
    explicit PluginLevel(int level);  // installs `level`; see installed()
    ~PluginLevel();
    PluginLevel(const PluginLevel &) = delete;
    PluginLevel &operator=(const PluginLevel &) = delete;

    // False where the processor lacks the level (a narrower one is installed then).
    bool install(int level);
    bool installed() const { return installed_; }
    // The level the plug-in instance's SIMD halves hold now.
    static int current();

  private:
    int previous_;
    bool installed_ = true;
};

// Test parameters print as their names.
inline void PrintTo(const LowpassVariant &v, std::ostream *os) { *os << v.name(); }
inline void PrintTo(const MotionVariant &v, std::ostream *os) { *os << v.name(); }
inline void PrintTo(const BlendVariant &v, std::ostream *os) { *os << v.name(); }

}  // namespace testsupport
