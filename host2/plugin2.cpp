// The plug-in table handed to the 64-bit editor, and the export that hands it over. The
// settings are the table's rows this editor shows: the 32-bit plug-in's, with its labels (in
// UTF-16), ranges and defaults, in its order, less those that cannot act here ("also the next
// frame" and "MAX": a video call never has the next frame during output; "multithread": the
// editor runs calls on threads of its own). The records are made at compile time and are
// writable: the editor writes the current values into them before every call.
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "base/version.h"
#include "core/settings_table.h"
#include "host2/plugin2.h"

namespace {

EffectRegistry registry;

constexpr int TRACK_COUNT = setting_count(SHOWN_AUF2, SettingKind::SLIDER);
constexpr int CHECK_COUNT = setting_count(SHOWN_AUF2, SettingKind::BOX);

constexpr int track_row(int i) { return setting_row(SHOWN_AUF2, SettingKind::SLIDER, i); }
constexpr int check_row(int i) { return setting_row(SHOWN_AUF2, SettingKind::BOX, i); }

constexpr FILTER_ITEM_TRACK track_item(const SettingRow &row) {
    return {L"track", row.label_utf16, (double)row.default_value, (double)row.minimum,
            (double)row.maximum, 1};
}
constexpr FILTER_ITEM_CHECK check_item(const SettingRow &row) {
    return {L"check", row.label_utf16, row.default_value != 0};
}

struct Records {
    FILTER_ITEM_TRACK tracks[TRACK_COUNT];
    FILTER_ITEM_CHECK checks[CHECK_COUNT];
};

template <size_t... T, size_t... C>
constexpr Records records_of(std::index_sequence<T...>, std::index_sequence<C...>) {
    return {{track_item(SETTING_TABLE[track_row((int)T)])...},
            {check_item(SETTING_TABLE[check_row((int)C)])...}};
}

Records records =
    records_of(std::make_index_sequence<TRACK_COUNT>(), std::make_index_sequence<CHECK_COUNT>());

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

struct ItemList {
    void *at[TRACK_COUNT + CHECK_COUNT + 1];
};

// The records in order, sliders then boxes, ended by a null.
template <size_t... T, size_t... C>
constexpr ItemList items_of(std::index_sequence<T...>, std::index_sequence<C...>) {
    return {{&records.tracks[T]..., &records.checks[C]..., nullptr}};
}

ItemList items =
    items_of(std::make_index_sequence<TRACK_COUNT>(), std::make_index_sequence<CHECK_COUNT>());

// Always true: false would stop the effects after this one and any output in progress. A
// picture the filter cannot take (no room, a size too large for the core) passes unchanged.
bool proc_video(FILTER_PROC_VIDEO *video) {
    // Nothing may cross back into the editor as an exception.
    try {
        registry.draw(*video, plugin2_settings());
    } catch (...) {
    }
    return true;
}

FILTER_PLUGIN_TABLE table = {
    FILTER_PLUGIN_FLAG_VIDEO,
    L"Quorift",
    nullptr,  // the default category
    L"vantrel by Maruten, ver" VANTREL_VERSION,
    items.at,
    proc_video,
    nullptr,  // no audio
    nullptr,  // no per-effect user data: histories are told apart by effect id and object id
    nullptr,
};

}  // namespace

EffectRegistry &plugin2_registry(void) { return registry; }

FilterSettings plugin2_settings(void) {
    // Rows this editor does not show keep the core's defaults (one map, the smaller weight).
    FilterSettings s;
    for (int i = 0; i < TRACK_COUNT; ++i) {
        const SettingRow &row = SETTING_TABLE[track_row(i)];
        row.set(s, setting_typed(row, slider_value(records.tracks[i], row.default_value)));
    }
    for (int i = 0; i < CHECK_COUNT; ++i)
        SETTING_TABLE[check_row(i)].set(s, box_value(records.checks[i]));
    return s;
}

extern "C" VANTREL2_EXPORT FILTER_PLUGIN_TABLE *GetFilterPluginTable(void) { return &table; }
