// The 64-bit editor's binding: the plug-in table with its setting records, and the video
// call, bound to the plug-in's one registry of effects.
#pragma once

#include "host2/effect_registry.h"
#include "host2/filter2_abi.h"

// The registry the editor's calls run; tests reach it here to look inside or to set smaller
// caps. Not exported.
EffectRegistry &plugin2_registry(void);

// The settings of a call as the setting records hold them now: values rounded to integers and
// kept within their ranges (a value that is no number takes the default).
FilterSettings plugin2_settings(void);
