// Indices into the editor's track (slider) and check (check box) arrays: the rows of the
// settings table that this editor shows, each kind in the table's order.
#pragma once

#include "core/settings_table.h"

enum : int {
    TRACK_TAP = 0,
    TRACK_TOP = 1,
    TRACK_BOTTOM = 2,
    TRACK_MOTION = 3,
    TRACK_COUNT = 4,
};

enum : int {
    CHECK_SIMD = 0,
    CHECK_SHOW_MOTION = 1,
    CHECK_NEXT_FRAME = 2,
    CHECK_MAX = 3,
    CHECK_MULTITHREAD = 4,
    CHECK_COUNT = 5,
};

// The table row behind a slider or a check box of this editor.
constexpr int track_row(int track) { return setting_row(SHOWN_AUF, SettingKind::SLIDER, track); }
constexpr int check_row(int check) { return setting_row(SHOWN_AUF, SettingKind::BOX, check); }

// The indices are fixed by the editor's saved projects; the table must keep them.
static_assert(setting_count(SHOWN_AUF, SettingKind::SLIDER) == TRACK_COUNT, "slider count");
static_assert(setting_count(SHOWN_AUF, SettingKind::BOX) == CHECK_COUNT, "check box count");
static_assert(track_row(TRACK_TAP) == SETTING_TAPS && track_row(TRACK_TOP) == SETTING_TOP &&
                  track_row(TRACK_BOTTOM) == SETTING_BOTTOM && track_row(TRACK_MOTION) == SETTING_MOTION,
              "slider indices");
static_assert(check_row(CHECK_SIMD) == SETTING_SIMD && check_row(CHECK_SHOW_MOTION) == SETTING_SHOW_MOTION &&
                  check_row(CHECK_NEXT_FRAME) == SETTING_NEXT_FRAME && check_row(CHECK_MAX) == SETTING_MAX &&
                  check_row(CHECK_MULTITHREAD) == SETTING_MULTITHREAD,
              "check box indices");
