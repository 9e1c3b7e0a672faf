// The linked-in plug-in's pictures placed against inaccessible pages: every picture, working
// image and RGBA buffer of every effect ends at a guard page, so a kernel or conversion that
// reads or writes past a picture faults at once.
#pragma once

#include "host2/effect_registry.h"

namespace auf2test {

ImageMemory guarded_memory();
// Resets the plug-in's registry to the default caps with guarded memory.
void use_guarded_memory();
// The same with other caps.
void use_guarded_memory(const MemoryCaps &caps);

}  // namespace auf2test
