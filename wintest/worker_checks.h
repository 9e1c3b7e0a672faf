// The worker thread of a loaded vantrel.auf, watched from outside: the test host redirects a
// few of the module's imports (_beginthreadex, SuspendThread, ResumeThread,
// TryEnterCriticalSection) to wrappers that count what the plug-in does with its worker, and
// on i686 start the worker's entry with the stack at 4, 8, 12 or 0 modulo 16, as a host or
// system that keeps only 4-byte alignment may.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "host/aviutl_filter.h"

namespace wintest {

typedef std::function<void(const char *name, const std::function<std::string(std::string &note)> &body)> RunCheck;

// Runs the worker checks through `run` on the plug-in loaded as `module`, whose entry is
// `entry`. No host may have the plug-in initialised meanwhile: each check starts and stops
// the plug-in itself. The imports are restored before it returns.
void run_worker_checks(HMODULE module, GetFilterTableFunc entry, const RunCheck &run);

}  // namespace wintest
