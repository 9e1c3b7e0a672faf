// The filter descriptor handed to the editor, and the export that hands it over.
// Labels are Shift-JIS byte strings, written as escapes so that the source file's own
// encoding cannot change them. Everything here is writable static storage, since hosts of
// this interface are known to write into these records; the plug-in itself never does.
#include "aviutl_filter.h"
#include "settings.h"
#include "base/version.h"
#include "callbacks.h"

namespace {

char name_text[] = "Quorift";
char information_text[] = "vantrel by Maruten, ver" VANTREL_VERSION;

char label_tap[] = "tap";
char label_top[] = "\x8F\xE3";                      // "上"
char label_bottom[] = "\x89\xBA";                   // "下"
char label_motion[] = "\x93\xAE\x82\xAB";           // "動き"
char label_simd[] = "MMX/SSE";
char label_show_motion[] = "\x93\xAE\x82\xAB\x82\xCC\x95\x5C\x8E\xA6";  // "動きの表示"
char label_next_frame[] = "\x8E\x9F\x83\x74\x83\x8C\x81\x5B\x83\x80\x82\xE0\x8E\x51\x8F\xC6"
                          "\x82\xB7\x82\xE9";  // "次フレームも参照する"
char label_max[] = "MAX";
char label_multithread[] = "\x83\x7D\x83\x8B\x83\x60\x83\x58\x83\x8C\x83\x62\x83\x68";  // "マルチスレッド"

char *track_names[TRACK_COUNT] = {label_tap, label_top, label_bottom, label_motion};
int track_defaults[TRACK_COUNT] = {0, 0, 0, 24};
int track_minimums[TRACK_COUNT] = {0, 0, 0, 0};
int track_maximums[TRACK_COUNT] = {6, 64, 64, 256};

char *check_names[CHECK_COUNT] = {label_simd, label_show_motion, label_next_frame, label_max,
                                  label_multithread};
int check_defaults[CHECK_COUNT] = {1, 0, 0, 0, 0};

FILTER_DLL filter_descriptor = {
    FILTER_FLAG_EX_INFORMATION,
    0,
    0,
    name_text,
    TRACK_COUNT,
    track_names,
    track_defaults,
    track_minimums,
    track_maximums,
    CHECK_COUNT,
    check_names,
    check_defaults,
    filter_proc,
    filter_init,
    filter_exit,
    filter_update,
    nullptr,  // func_WndProc
    nullptr,  // track (host)
    nullptr,  // check (host)
    nullptr,  // ex_data_ptr
    0,        // ex_data_size
    information_text,
    nullptr, nullptr,  // func_save_start, func_save_end
    nullptr, nullptr, nullptr,  // exfunc, hwnd, dll_hinst (host)
    nullptr,  // ex_data_def
    nullptr, nullptr, nullptr, nullptr,  // is_saveframe, project_load, project_save, modify_title
    nullptr,  // dll_path
    {0, 0},
};

}  // namespace

extern "C" VANTREL_EXPORT FILTER_DLL *VANTREL_STDCALL GetFilterTable(void) { return &filter_descriptor; }
