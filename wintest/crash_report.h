// When the plug-in crashes the host (a kernel reading past a guarded image, say), say which
// settings and frame were being processed before the process dies.
#pragma once

namespace wintest {

// What the host is doing, kept up to date by the sweep; read only by the crash handler.
void set_activity(const char *text);
void install_crash_report();

}  // namespace wintest
