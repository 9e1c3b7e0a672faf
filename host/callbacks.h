// The descriptor's four callbacks, bound to the plug-in's one filter instance.
#pragma once

#include "aviutl_filter.h"
#include "frame_path.h"

BOOL VANTREL_CDECL filter_init(FILTER *fp);
BOOL VANTREL_CDECL filter_exit(FILTER *fp);
BOOL VANTREL_CDECL filter_update(FILTER *fp, int status);
BOOL VANTREL_CDECL filter_proc(FILTER *fp, FILTER_PROC_INFO *fpip);

// The instance the editor's callbacks run; tests reach it here to look inside or to run it
// at a narrower level. Not exported.
EditorFilter *plugin_filter(void);
inline VantrelCore *plugin_core(void) { return &plugin_filter()->core; }
inline Worker *plugin_worker(void) { return &plugin_filter()->worker; }
