// The register widths tests and benchmarks run the kernels at, the guard that installs one
// in the kernel tables, and the slots' names.
#pragma once

#include <string>
#include <vector>

#include "base/simd_level.h"
#include "pipeline/kernel_tables.h"

namespace testsupport {

// Every level, narrowest first; and those this processor and system offer.
std::vector<int> all_levels();
std::vector<int> available_levels();

// The table slots by the names the tables give them ("lowpass7_simd", "blend_min").
std::string lowpass_slot_name(int slot);
const char *motion_slot_name(int slot);
const char *blend_slot_name(int slot);

// The kernel tables of the plug-in's filter instance, the one the editor's callbacks (and so
// the host simulator) run, and the level its SIMD halves hold.
KernelTables &tables();
int installed_level();

// Installs a level in the plug-in instance's tables and puts back, when it goes, the level
// installed before it. Tests and benchmarks that change the level do it through this guard only.
class LevelGuard {
  public:
    LevelGuard();                    // installs nothing yet
    explicit LevelGuard(int level);  // installs `level`; see installed()
    ~LevelGuard();
    LevelGuard(const LevelGuard &) = delete;
    LevelGuard &operator=(const LevelGuard &) = delete;

    // False where the processor lacks the level (a narrower one is installed then).
    bool install(int level);
    bool installed() const { return installed_; }

  private:
    int previous_;
    bool installed_ = true;
};

}  // namespace testsupport
