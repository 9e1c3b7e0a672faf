// The editor's filter plug-in interface, as this plug-in and our own hosts use it.
// Field order follows the editor's records on every platform; on i686 the byte offsets
// are those the editor expects (asserted at the end of this file).
#pragma once

#include <cstdint>

#include "base/pixel_yc.h"

#if defined(_WIN32) && !defined(_WIN64)
#define VANTREL_CDECL __attribute__((cdecl))
#define VANTREL_STDCALL __attribute__((stdcall))
#else
#define VANTREL_CDECL
#define VANTREL_STDCALL
#endif

#if defined(_WIN32)
#define VANTREL_EXPORT  // exported by name through the module definition file
#else
#define VANTREL_EXPORT __attribute__((visibility("default")))
#endif

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct FILTER;
struct FILTER_PROC_INFO;
struct EXFUNC;

// Callback types. The editor calls everything cdecl.
typedef BOOL(VANTREL_CDECL *FilterProcFunc)(FILTER *fp, FILTER_PROC_INFO *fpip);
typedef BOOL(VANTREL_CDECL *FilterInitFunc)(FILTER *fp);
typedef BOOL(VANTREL_CDECL *FilterExitFunc)(FILTER *fp);
typedef BOOL(VANTREL_CDECL *FilterUpdateFunc)(FILTER *fp, int status);
typedef BOOL(VANTREL_CDECL *FilterWndProcFunc)(void *hwnd, unsigned int message, uintptr_t wparam,
                                               intptr_t lparam, void *editp, FILTER *fp);
typedef BOOL(VANTREL_CDECL *FilterSaveStartFunc)(FILTER *fp, int s, int e, void *editp);
typedef BOOL(VANTREL_CDECL *FilterSaveEndFunc)(FILTER *fp, void *editp);
typedef BOOL(VANTREL_CDECL *FilterIsSaveFrameFunc)(FILTER *fp, void *editp, int saveno, int frame,
                                                   int fps, int edit_flag, int inter);
typedef BOOL(VANTREL_CDECL *FilterProjectLoadFunc)(FILTER *fp, void *editp, void *data, int size);
typedef BOOL(VANTREL_CDECL *FilterProjectSaveFunc)(FILTER *fp, void *editp, void *data, int *size);
typedef BOOL(VANTREL_CDECL *FilterModifyTitleFunc)(FILTER *fp, void *editp, int frame, char *title,
                                                   int max_title);

// The two host services the plug-in calls (slots 44 and 50 of EXFUNC).
typedef BOOL(VANTREL_CDECL *SetCacheSizeFunc)(void *fp, int w, int h, int d, int flag);
typedef PIXEL_YC *(VANTREL_CDECL *GetCacheExFunc)(void *fp, void *editp, int n, int *w, int *h);

// The editor's function table: 80 pointer-sized slots. Only the two services above are
// named; the others are kept as opaque slots so that the offsets stay right.
struct EXFUNC {
    void *slots_0_43[44];
    SetCacheSizeFunc set_ycp_filtering_cache_size;  // slot 44
    void *slots_45_49[5];
    GetCacheExFunc get_ycp_filtering_cache_ex;  // slot 50
    void *slots_51_79[29];
};

// FILTER_DLL (what GetFilterTable returns) and FILTER (the run-time record passed as fp)
// share one layout.
struct FILTER {
    int flag;
    int x;
    int y;
    char *name;
    int track_n;
    char **track_name;
    int *track_default;
    int *track_s;
    int *track_e;
    int check_n;
    char **check_name;
    int *check_default;
    FilterProcFunc func_proc;
    FilterInitFunc func_init;
    FilterExitFunc func_exit;
    FilterUpdateFunc func_update;
    FilterWndProcFunc func_WndProc;
    int *track;  // written by the host
    int *check;  // written by the host
    void *ex_data_ptr;
    int ex_data_size;
    char *information;
    FilterSaveStartFunc func_save_start;
    FilterSaveEndFunc func_save_end;
    EXFUNC *exfunc;  // written by the host
    void *hwnd;
    void *dll_hinst;
    void *ex_data_def;
    FilterIsSaveFrameFunc func_is_saveframe;
    FilterProjectLoadFunc func_project_load;
    FilterProjectSaveFunc func_project_save;
    FilterModifyTitleFunc func_modify_title;
    char *dll_path;
    int reserve[2];
};
typedef FILTER FILTER_DLL;

struct FILTER_PROC_INFO {
    int flag;
    PIXEL_YC *ycp_edit;
    PIXEL_YC *ycp_temp;
    int w;
    int h;
    int max_w;
    int max_h;
    int frame;
    int frame_n;
    int org_w;
    int org_h;
    short *audiop;
    int audio_n;
    int audio_ch;
    void *pixelp;
    void *editp;
    int yc_size;
    int line_size;
    int reserve[8];
};

enum : int {
    FILTER_FLAG_EX_INFORMATION = 0x40000,
    FILTER_UPDATE_STATUS_ALL = 0,
    FILTER_UPDATE_STATUS_TRACK = 0x10000,
    FILTER_UPDATE_STATUS_CHECK = 0x20000,
};

// The entry point the editor looks up by the exact name "GetFilterTable".
extern "C" VANTREL_EXPORT FILTER_DLL *VANTREL_STDCALL GetFilterTable(void);
typedef FILTER_DLL *(VANTREL_STDCALL *GetFilterTableFunc)(void);

#include <cstddef>
#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(FILTER) == 140, "FILTER is 35 dwords");
static_assert(offsetof(FILTER, flag) == 0, "FILTER layout");
static_assert(offsetof(FILTER, name) == 12, "FILTER layout");
static_assert(offsetof(FILTER, track_n) == 16, "FILTER layout");
static_assert(offsetof(FILTER, check_n) == 36, "FILTER layout");
static_assert(offsetof(FILTER, func_proc) == 48, "FILTER layout");
static_assert(offsetof(FILTER, func_init) == 52, "FILTER layout");
static_assert(offsetof(FILTER, func_exit) == 56, "FILTER layout");
static_assert(offsetof(FILTER, func_update) == 60, "FILTER layout");
static_assert(offsetof(FILTER, track) == 68, "FILTER layout");
static_assert(offsetof(FILTER, check) == 72, "FILTER layout");
static_assert(offsetof(FILTER, information) == 84, "FILTER layout");
static_assert(offsetof(FILTER, exfunc) == 96, "FILTER layout");
static_assert(offsetof(FILTER, dll_path) == 128, "FILTER layout");
static_assert(sizeof(FILTER_PROC_INFO) == 104, "FILTER_PROC_INFO is 26 dwords");
static_assert(offsetof(FILTER_PROC_INFO, ycp_edit) == 4, "FILTER_PROC_INFO layout");
static_assert(offsetof(FILTER_PROC_INFO, ycp_temp) == 8, "FILTER_PROC_INFO layout");
static_assert(offsetof(FILTER_PROC_INFO, w) == 12, "FILTER_PROC_INFO layout");
static_assert(offsetof(FILTER_PROC_INFO, h) == 16, "FILTER_PROC_INFO layout");
static_assert(offsetof(FILTER_PROC_INFO, max_w) == 20, "FILTER_PROC_INFO layout");
static_assert(offsetof(FILTER_PROC_INFO, frame) == 28, "FILTER_PROC_INFO layout");
static_assert(offsetof(FILTER_PROC_INFO, editp) == 60, "FILTER_PROC_INFO layout");
static_assert(offsetof(FILTER_PROC_INFO, line_size) == 68, "FILTER_PROC_INFO layout");
static_assert(sizeof(EXFUNC) == 320, "EXFUNC has 80 slots");
static_assert(offsetof(EXFUNC, set_ycp_filtering_cache_size) == 176, "EXFUNC slot 44");
static_assert(offsetof(EXFUNC, get_ycp_filtering_cache_ex) == 200, "EXFUNC slot 50");
#else
static_assert(sizeof(EXFUNC) == 80 * sizeof(void *), "EXFUNC has 80 slots");
static_assert(offsetof(EXFUNC, set_ycp_filtering_cache_size) == 44 * sizeof(void *), "slot 44");
static_assert(offsetof(EXFUNC, get_ycp_filtering_cache_ex) == 50 * sizeof(void *), "slot 50");
#endif
