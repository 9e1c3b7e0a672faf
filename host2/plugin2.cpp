// The plug-in table handed to the 64-bit editor, and the export that hands it over. The
// settings are the 32-bit plug-in's, with its labels, ranges and defaults, in its order, less
// those that cannot act in this editor: "also the next frame" and "MAX" (a video call never
// has the next frame during output), and "multithread" (the editor runs calls on threads of
// its own). Labels are UTF-16, written as escapes so that the source file's own encoding
// cannot change them. The records are writable: the editor writes the current values into
// them before every call.
#include <cmath>
#include <cstring>
#include <new>

#include "base/version.h"
#include "host2/plugin2.h"

namespace {

EffectRegistry registry;

FILTER_ITEM_TRACK track_tap = {L"track", L"tap", 0, 0, 6, 1};
FILTER_ITEM_TRACK track_top = {L"track", L"\u4E0A", 0, 0, 64, 1};          // "上"
FILTER_ITEM_TRACK track_bottom = {L"track", L"\u4E0B", 0, 0, 64, 1};       // "下"
FILTER_ITEM_TRACK track_motion = {L"track", L"\u52D5\u304D", 24, 0, 256, 1};  // "動き"
FILTER_ITEM_CHECK check_simd = {L"check", L"MMX/SSE", true};
FILTER_ITEM_CHECK check_show_motion = {L"check", L"\u52D5\u304D\u306E\u8868\u793A", false};  // "動きの表示"

// A slider's value as the host left it: a value that is no number is the default, others
// are rounded and kept within the range.
int slider_value(const FILTER_ITEM_TRACK &t, int fallback) {
    const double v = t.value;
    if (!std::isfinite(v))
        return fallback;
    return (int)std::lround(v < t.minimum ? t.minimum : v > t.maximum ? t.maximum : v);
}

// A bool the host wrote may hold any byte: read the byte, not the bool.
bool box_value(const FILTER_ITEM_CHECK &c) {
    unsigned char byte;
    std::memcpy(&byte, &c.value, 1);
    return byte != 0;
}

void *items[] = {&track_tap, &track_top, &track_bottom, &track_motion, &check_simd, &check_show_motion, nullptr};

bool proc_video(FILTER_PROC_VIDEO *video) {
    // Nothing may cross back into the editor as an exception: a failure fails the call.
    try {
        return registry.draw(*video, plugin2_settings());
    } catch (...) {
        return false;
    }
}

FILTER_PLUGIN_TABLE table = {
    FILTER_PLUGIN_FLAG_VIDEO,
    L"Quorift",
    nullptr,  // the default category
    L"vantrel by Maruten, ver" VANTREL_VERSION,
    items,
    proc_video,
    nullptr,  // no audio
    nullptr,  // no per-effect user data: effects are told apart by their effect id
    nullptr,
};

}  // namespace

EffectRegistry &plugin2_registry(void) { return registry; }

FilterSettings plugin2_settings(void) {
    FilterSettings s;
    s.taps = 2 * slider_value(track_tap, 0) + 3;  // the slider's v stands for 2v + 3 taps
    s.top = slider_value(track_top, 0);
    s.bottom = slider_value(track_bottom, 0);
    s.motion = slider_value(track_motion, 24);
    s.simd = box_value(check_simd);
    s.show_motion = box_value(check_show_motion);
    s.next_frame = false;
    s.use_max = false;
    return s;
}

extern "C" VANTREL2_EXPORT FILTER_PLUGIN_TABLE *GetFilterPluginTable(void) { return &table; }
