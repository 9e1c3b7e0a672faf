// The 64-bit editor's filter plug-in interface (x86-64), as this plug-in and our own hosts
// use it. Only what every host since the effect id appeared has: the plug-in table's first
// seven members, old-form track bars and check boxes, the scene and object records up to
// effect_id, and the two image calls. Records grow at their ends from one host to the next,
// so a record the host passes is read no further than these declarations reach.
#pragma once

#include <cstddef>
#include <cstdint>

// Every export and callback is extern "C" with the one x86-64 calling convention.
#if defined(_WIN32)
#define VANTREL2_EXPORT  // exported by name through the module definition file
#else
#define VANTREL2_EXPORT __attribute__((visibility("default")))
#endif

struct PIXEL_RGBA {
    uint8_t r, g, b, a;  // 8-bit, alpha 255 opaque
};

struct SCENE_INFO {
    int width, height;  // the scene's picture
    int rate, scale;    // frame rate = rate / scale
    int sample_rate;
};

struct OBJECT_INFO {
    int64_t id;          // the object, unique while the editor runs
    int frame;           // the frame being drawn, counted from the object's start
    int frame_total;
    double time;
    double time_total;
    int width, height;   // the object's current image (video calls)
    int64_t sample_index;
    int64_t sample_total;
    int sample_num;
    int channel_num;
    int64_t effect_id;   // this effect's instance, unique while the editor runs
};

typedef void (*GetImageDataFunc)(PIXEL_RGBA *buffer);
typedef void (*SetImageDataFunc)(const PIXEL_RGBA *buffer, int width, int height);

// The video call's record: 8-byte members, of which the first four exist in every host.
// The members after them are never touched, so they are not declared.
struct FILTER_PROC_VIDEO {
    const SCENE_INFO *scene;
    const OBJECT_INFO *object;
    // Copies the object's image, width x height pixels, rows packed top to bottom.
    GetImageDataFunc get_image_data;
    // Replaces the object's image.
    SetImageDataFunc set_image_data;
};

struct FILTER_PROC_AUDIO;

// Setting records. The host writes each current value into its record before every video
// call; kind names are UTF-16.
struct FILTER_ITEM_TRACK {
    const wchar_t *type;  // L"track"
    const wchar_t *name;  // the label, also the key the project file stores the value under
    double value;
    double minimum;
    double maximum;
    double step;          // 1.0 for integers
};

struct FILTER_ITEM_CHECK {
    const wchar_t *type;  // L"check"
    const wchar_t *name;
    bool value;
};

enum : int {
    FILTER_PLUGIN_FLAG_VIDEO = 1,
    FILTER_PLUGIN_FLAG_AUDIO = 2,
};

typedef bool (*FilterProcVideoFunc)(FILTER_PROC_VIDEO *video);
typedef bool (*FilterProcAudioFunc)(FILTER_PROC_AUDIO *audio);
typedef void *(*FilterCreateFunc)(int64_t effect_id);
typedef void (*FilterDestroyFunc)(int64_t effect_id, void *userdata);

struct FILTER_PLUGIN_TABLE {
    int flag;
    const wchar_t *name;         // shown in the effect list
    const wchar_t *label;        // the initial category; null for the default
    const wchar_t *information;  // one line: name, maker, version
    void **items;                // setting records, ended by a null pointer
    FilterProcVideoFunc func_proc_video;
    FilterProcAudioFunc func_proc_audio;
    // Read by newer hosts only when the user-data flag is set, which this plug-in never
    // sets; declared (and left null) so that a host reading the whole record stays inside it.
    FilterCreateFunc func_create;
    FilterDestroyFunc func_destroy;
};

typedef FILTER_PLUGIN_TABLE *(*GetFilterPluginTableFunc)(void);

extern "C" VANTREL2_EXPORT FILTER_PLUGIN_TABLE *GetFilterPluginTable(void);

#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(FILTER_PLUGIN_TABLE) == 72, "FILTER_PLUGIN_TABLE: 72 bytes");
static_assert(offsetof(FILTER_PLUGIN_TABLE, items) == 32, "items at 32");
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_proc_video) == 40, "func_proc_video at 40");
static_assert(sizeof(SCENE_INFO) == 20, "SCENE_INFO: 20 bytes");
static_assert(offsetof(OBJECT_INFO, width) == 32, "OBJECT_INFO width at 32");
static_assert(offsetof(OBJECT_INFO, effect_id) == 64, "OBJECT_INFO effect_id at 64");
static_assert(sizeof(FILTER_ITEM_TRACK) == 48, "track record: 48 bytes");
static_assert(offsetof(FILTER_ITEM_CHECK, value) == 16, "check value at 16");
static_assert(offsetof(FILTER_PROC_VIDEO, set_image_data) == 24, "set_image_data at 24");
static_assert(sizeof(PIXEL_RGBA) == 4, "PIXEL_RGBA: 4 bytes");
#endif
