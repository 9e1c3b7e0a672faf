#include "callbacks.h"

namespace {

// The editor loads the plug-in once and calls it on one thread, so it gets one instance,
// made ready at load so that nothing runs through an empty slot before filter_init.
struct PluginInstance {
    EditorFilter filter;
    PluginInstance() { editor_filter_init(&filter); }
} plugin;

}  // namespace

EditorFilter *plugin_filter(void) { return &plugin.filter; }

BOOL VANTREL_CDECL filter_init(FILTER *) {
    editor_filter_start(&plugin.filter);
    return TRUE;
}

BOOL VANTREL_CDECL filter_exit(FILTER *) {
    editor_filter_stop(&plugin.filter);
    return TRUE;
}

BOOL VANTREL_CDECL filter_update(FILTER *, int status) {
    editor_filter_update(&plugin.filter, status);
    return TRUE;
}

BOOL VANTREL_CDECL filter_proc(FILTER *fp, FILTER_PROC_INFO *fpip) {
    return filter_frame(&plugin.filter, fp, fpip);
}
