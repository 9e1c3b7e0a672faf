// Indices into the editor's track (slider) and check (check box) arrays.
#pragma once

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

