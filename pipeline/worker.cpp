#include "worker.h"

// No worker thread yet: the two-thread path is never taken, and frames run on the host
// thread, which gives the same picture.
void worker_start(void) {}
void worker_stop(void) {}
bool worker_available(void) { return false; }
void worker_frame(FILTER *, FILTER_PROC_INFO *, int) {}
