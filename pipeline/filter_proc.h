// The per-frame pipeline: low-pass into ycp_temp, motion maps, blend, optional motion
// display, then the exchange of ycp_edit and ycp_temp.
#pragma once

#include "base/aviutl_filter.h"

BOOL VANTREL_CDECL filter_proc(FILTER *fp, FILTER_PROC_INFO *fpip);
