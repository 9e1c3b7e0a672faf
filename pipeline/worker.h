// The worker thread that shares two-thread frames with the host thread.
#pragma once

#include "../host/aviutl_filter.h"

// Start-up and stop, run by filter_init and filter_exit.
void worker_start(void);
void worker_stop(void);

// Whether a worker thread exists to take the jobs of a two-thread frame.
bool worker_available(void);

// The two-thread path of one frame: low-pass on the worker beside the motion fetch, then
// the blend split by row parity, then the motion display on the host thread.
void worker_frame(FILTER *fp, FILTER_PROC_INFO *fpip, int lp_index);
