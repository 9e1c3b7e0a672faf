// The filter's settings, declared once. Every door makes its own records from this table (the
// 32-bit editor's sliders and check boxes, the 64-bit editor's items, the tool's options and
// its --help), so that a label, a range or a default cannot drift between them. The table is
// constant and evaluated at compile time, so that the editors' records built from it are
// ready in the image before any call.
#pragma once

#include "core/filter_settings.h"

// The doors that show a row.
enum : unsigned {
    SHOWN_AUF = 1,   // the 32-bit editor's descriptor
    SHOWN_AUF2 = 2,  // the 64-bit editor's items
    SHOWN_TOOL = 4,  // the tool's options and --help
};

enum class SettingKind { SLIDER, BOX };

struct SettingRow {
    const char *name;
    SettingKind kind;
    unsigned shown;                // SHOWN_* bits
    const char *label_sjis;        // the 32-bit editor's label: Shift-JIS bytes, as escapes
    const wchar_t *label_utf16;    // the 64-bit editor's label; null where it is not shown
    // The editor's slider range and default in the slider's own units; a box is 0..1.
    int minimum, maximum, default_value;
    // The typed value a slider's v stands for is scale * v + offset (the tap slider's v
    // stands for 2v + 3 taps); the tool takes the typed value.
    int scale, offset;
    const char *flag;  // the tool's flag; null where the tool has none
    bool negated;      // the tool's flag turns the box off (--no-simd), not on
    // The tool's --help description: lines apart by '\n'; a slider's "{range}" and
    // "{default}" are filled in from the row, in the typed units.
    const char *help;
    // The FilterSettings member the row stands for, in the typed units; null for a row that
    // is only the door's own (the 32-bit editor's multithread box).
    void (*set)(FilterSettings &, int typed);
    int (*get)(const FilterSettings &);
    // The row stands for no FilterSettings member. Said apart from the null pointers so that
    // the checks made while compiling never compare a function's address (which GCC's
    // sanitizer builds cannot evaluate at compile time).
    bool door_only = false;
};

// Rows in the 32-bit editor's order: each kind's rows, counted in this order among those a door
// shows, are that door's sliders and boxes.
enum : int {
    SETTING_TAPS,
    SETTING_TOP,
    SETTING_BOTTOM,
    SETTING_MOTION,
    SETTING_SIMD,
    SETTING_SHOW_MOTION,
    SETTING_NEXT_FRAME,
    SETTING_MAX,
    SETTING_MULTITHREAD,
    SETTING_COUNT,
};

inline constexpr SettingRow SETTING_TABLE[SETTING_COUNT] = {
    {"taps", SettingKind::SLIDER, SHOWN_AUF | SHOWN_AUF2 | SHOWN_TOOL, "tap", L"tap", 0, 6, 0, 2, 3,
     "--taps", false,
     "vertical low-pass filter length: {range} (default {default});\n"
     "3 removes combing best, longer ones keep more detail and\n"
     "leave more stripes",
     [](FilterSettings &s, int v) { s.taps = v; }, [](const FilterSettings &s) { return s.taps; }},
    {"top", SettingKind::SLIDER, SHOWN_AUF | SHOWN_AUF2 | SHOWN_TOOL, "\x8F\xE3", L"\u4E0A",  // "上"
     0, 64, 0, 1, 0, "--top", false, "rows at the top left unfiltered, {range} (default {default})",
     [](FilterSettings &s, int v) { s.top = v; }, [](const FilterSettings &s) { return s.top; }},
    {"bottom", SettingKind::SLIDER, SHOWN_AUF | SHOWN_AUF2 | SHOWN_TOOL, "\x89\xBA", L"\u4E0B",  // "下"
     0, 64, 0, 1, 0, "--bottom", false,
     "rows at the bottom left unfiltered, {range} (default {default})",
     [](FilterSettings &s, int v) { s.bottom = v; }, [](const FilterSettings &s) { return s.bottom; }},
    {"motion", SettingKind::SLIDER, SHOWN_AUF | SHOWN_AUF2 | SHOWN_TOOL, "\x93\xAE\x82\xAB",
     L"\u52D5\u304D",  // "動き"
     0, 256, 24, 1, 0, "--motion", false,
     "motion threshold, {range} (default {default}): a change of N*0.43\n"
     "8-bit steps (N*1.7 10-bit steps) or more is fully filtered,\n"
     "smaller changes partly; 0 filters everything",
     [](FilterSettings &s, int v) { s.motion = v; }, [](const FilterSettings &s) { return s.motion; }},
    {"simd", SettingKind::BOX, SHOWN_AUF | SHOWN_AUF2 | SHOWN_TOOL, "MMX/SSE", L"MMX/SSE", 0, 1, 1, 1,
     0, "--no-simd", true,
     "plain kernels instead of the SIMD ones: slower; motion weights\n"
     "may differ from the SIMD ones by up to 2 in 4096",
     [](FilterSettings &s, int v) { s.simd = v != 0; }, [](const FilterSettings &s) { return (int)s.simd; }},
    {"show_motion", SettingKind::BOX, SHOWN_AUF | SHOWN_AUF2 | SHOWN_TOOL,
     "\x93\xAE\x82\xAB\x82\xCC\x95\x5C\x8E\xA6",  // "動きの表示": 0x5C is a second byte, no escape
     L"\u52D5\u304D\u306E\u8868\u793A", 0, 1, 0, 1, 0, "--show-motion", false,
     "paint the motion weights into the chroma",
     [](FilterSettings &s, int v) { s.show_motion = v != 0; },
     [](const FilterSettings &s) { return (int)s.show_motion; }},
    // The 64-bit editor never has the next frame during output, so neither box acts there.
    {"next_frame", SettingKind::BOX, SHOWN_AUF | SHOWN_TOOL,
     "\x8E\x9F\x83\x74\x83\x8C\x81\x5B\x83\x80\x82\xE0\x8E\x51\x8F\xC6\x82\xB7\x82\xE9",  // "次フレームも参照する"
     nullptr, 0, 1, 0, 1, 0, "--next-frame", false,
     "compare with the next frame as well as the previous one",
     [](FilterSettings &s, int v) { s.next_frame = v != 0; },
     [](const FilterSettings &s) { return (int)s.next_frame; }},
    {"max", SettingKind::BOX, SHOWN_AUF | SHOWN_TOOL, "MAX", nullptr, 0, 1, 0, 1, 0, "--max", false,
     "with --next-frame, take the larger weight of the two",
     [](FilterSettings &s, int v) { s.use_max = v != 0; },
     [](const FilterSettings &s) { return (int)s.use_max; }},
    // How the 32-bit editor's frames are shared between its threads: no filter setting (the
    // 64-bit editor and the tool choose their threads themselves).
    {"multithread", SettingKind::BOX, SHOWN_AUF,
     "\x83\x7D\x83\x8B\x83\x60\x83\x58\x83\x8C\x83\x62\x83\x68",  // "マルチスレッド"
     nullptr, 0, 1, 0, 1, 0, nullptr, false, nullptr, nullptr, nullptr, true},
};

// The typed value a slider's (or box's) editor value stands for.
constexpr int setting_typed(const SettingRow &row, int v) { return row.scale * v + row.offset; }

// The table position of the index-th row of `kind` that a door shows (SHOWN_* bit), or -1.
constexpr int setting_row(unsigned door, SettingKind kind, int index) {
    for (int r = 0; r < SETTING_COUNT; ++r)
        if ((SETTING_TABLE[r].shown & door) && SETTING_TABLE[r].kind == kind && index-- == 0)
            return r;
    return -1;
}

// How many rows of `kind` a door shows.
constexpr int setting_count(unsigned door, SettingKind kind) {
    int n = 0;
    for (const SettingRow &row : SETTING_TABLE)
        n += (row.shown & door) && row.kind == kind;
    return n;
}
