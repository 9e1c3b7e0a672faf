// The descriptor's start-up, shut-down and settings-change callbacks.
#pragma once

#include "base/aviutl_filter.h"

BOOL VANTREL_CDECL filter_init(FILTER *fp);
BOOL VANTREL_CDECL filter_exit(FILTER *fp);
BOOL VANTREL_CDECL filter_update(FILTER *fp, int status);
