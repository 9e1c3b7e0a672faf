// The filter descriptor handed to the editor, and the export that hands it over. The sliders
// and check boxes are the settings table's rows this editor shows, made at compile time.
// Everything here is writable static storage, since hosts of this interface are known to
// write into these records; the plug-in itself never does. Being constant-initialised, it is
// in the image as it stands, with no start-up code to run before the editor reads it.
#include <cstddef>
#include <utility>

#include "aviutl_filter.h"
#include "settings.h"
#include "base/version.h"
#include "callbacks.h"

namespace {

char name_text[] = "Quorift";
char information_text[] = "vantrel by Maruten, ver" VANTREL_VERSION;

constexpr size_t text_size(const char *text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n + 1;
}

// The labels' bytes, copied into writable storage: the table's own are string literals.
// Sliders come first, then boxes, each label followed by its zero.
constexpr int label_row(int i) { return i < TRACK_COUNT ? track_row(i) : check_row(i - TRACK_COUNT); }

constexpr size_t label_offset(int i) {
    size_t at = 0;
    for (int j = 0; j < i; ++j)
        at += text_size(SETTING_TABLE[label_row(j)].label_sjis);
    return at;
}

template <size_t N>
struct Bytes {
    char at[N];
};

constexpr Bytes<label_offset(TRACK_COUNT + CHECK_COUNT)> label_bytes() {
    Bytes<label_offset(TRACK_COUNT + CHECK_COUNT)> bytes{};
    for (int i = 0; i < TRACK_COUNT + CHECK_COUNT; ++i) {
        const char *label = SETTING_TABLE[label_row(i)].label_sjis;
        for (size_t k = 0; k < text_size(label); ++k)
            bytes.at[label_offset(i) + k] = label[k];
    }
    return bytes;
}

Bytes<label_offset(TRACK_COUNT + CHECK_COUNT)> labels = label_bytes();

template <size_t N>
struct Names {
    char *at[N];
};
template <size_t N>
struct Ints {
    int at[N];
};

template <size_t... I>
constexpr Names<sizeof...(I)> track_names_of(std::index_sequence<I...>) {
    return {{labels.at + label_offset((int)I)...}};
}
template <size_t... I>
constexpr Names<sizeof...(I)> check_names_of(std::index_sequence<I...>) {
    return {{labels.at + label_offset(TRACK_COUNT + (int)I)...}};
}
template <size_t... I>
constexpr Ints<sizeof...(I)> track_defaults_of(std::index_sequence<I...>) {
    return {{SETTING_TABLE[track_row((int)I)].default_value...}};
}
template <size_t... I>
constexpr Ints<sizeof...(I)> track_minimums_of(std::index_sequence<I...>) {
    return {{SETTING_TABLE[track_row((int)I)].minimum...}};
}
template <size_t... I>
constexpr Ints<sizeof...(I)> track_maximums_of(std::index_sequence<I...>) {
    return {{SETTING_TABLE[track_row((int)I)].maximum...}};
}
template <size_t... I>
constexpr Ints<sizeof...(I)> check_defaults_of(std::index_sequence<I...>) {
    return {{SETTING_TABLE[check_row((int)I)].default_value...}};
}

constexpr auto each_track = std::make_index_sequence<TRACK_COUNT>();
constexpr auto each_check = std::make_index_sequence<CHECK_COUNT>();

Names<TRACK_COUNT> track_names = track_names_of(each_track);
Ints<TRACK_COUNT> track_defaults = track_defaults_of(each_track);
Ints<TRACK_COUNT> track_minimums = track_minimums_of(each_track);
Ints<TRACK_COUNT> track_maximums = track_maximums_of(each_track);
Names<CHECK_COUNT> check_names = check_names_of(each_check);
Ints<CHECK_COUNT> check_defaults = check_defaults_of(each_check);

FILTER_DLL filter_descriptor = {
    FILTER_FLAG_EX_INFORMATION,
    0,
    0,
    name_text,
    TRACK_COUNT,
    track_names.at,
    track_defaults.at,
    track_minimums.at,
    track_maximums.at,
    CHECK_COUNT,
    check_names.at,
    check_defaults.at,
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
