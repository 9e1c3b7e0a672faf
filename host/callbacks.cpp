#include "callbacks.h"

namespace {

// The editor loads the plug-in once and calls it on one thread, so it gets one instance,
// made ready at load so that nothing runs through an empty slot before filter_init.
struct PluginInstance {
    VantrelCore core;
    PluginInstance() { core_init(&core); }
} plugin;

}  // namespace

VantrelCore *plugin_core(void) { return &plugin.core; }

BOOL VANTREL_CDECL filter_init(FILTER *) {
    core_start(&plugin.core);
    return TRUE;
}

BOOL VANTREL_CDECL filter_exit(FILTER *) {
    core_stop(&plugin.core);
    return TRUE;
}

BOOL VANTREL_CDECL filter_update(FILTER *, int status) {
    core_update(&plugin.core, status);
    return TRUE;
}

BOOL VANTREL_CDECL filter_proc(FILTER *fp, FILTER_PROC_INFO *fpip) {
    return filter_frame(&plugin.core, fp, fpip);
}
