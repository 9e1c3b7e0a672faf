// Checks on the settings table, made while it compiles: a row that contradicts itself or the
// core's own defaults fails the build in every door at once.
#include "core/settings_table.h"

namespace {

// Every row is whole for the doors that show it.
constexpr bool rows_are_whole() {
    for (const SettingRow &row : SETTING_TABLE) {
        if (!row.name || !row.label_sjis || row.minimum > row.maximum ||
            row.default_value < row.minimum || row.default_value > row.maximum)
            return false;
        if (row.kind == SettingKind::BOX && (row.minimum != 0 || row.maximum != 1 || row.scale != 1))
            return false;
        // The tool's words for a stepped range ("an odd number") know every other number only.
        if (row.scale != 1 && row.scale != 2)
            return false;
        if (((row.shown & SHOWN_AUF2) != 0) != (row.label_utf16 != nullptr))
            return false;
        if (((row.shown & SHOWN_TOOL) != 0) != (row.flag != nullptr && row.help != nullptr))
            return false;
        if (row.negated && (!row.flag || row.kind != SettingKind::BOX))
            return false;
        // Only a row the 32-bit editor alone shows may stand for no filter setting.
        if (row.door_only && row.shown != SHOWN_AUF)
            return false;
    }
    return true;
}
static_assert(rows_are_whole(), "a settings row is incomplete or contradicts itself");

// The core's own defaults are the table's, and each row's setter and getter reach one member
// of its own: setting a row to another value changes that row alone.
constexpr bool rows_reach_their_members() {
    const FilterSettings defaults{};
    for (const SettingRow &row : SETTING_TABLE) {
        if (row.door_only)
            continue;
        if (row.get(defaults) != setting_typed(row, row.default_value))
            return false;
        const int other = row.default_value == row.maximum ? row.minimum : row.maximum;
        FilterSettings changed{};
        row.set(changed, setting_typed(row, other));
        for (const SettingRow &each : SETTING_TABLE) {
            if (each.door_only)
                continue;
            const int want = &each == &row ? setting_typed(row, other) : each.get(defaults);
            if (each.get(changed) != want)
                return false;
        }
    }
    return true;
}
static_assert(rows_reach_their_members(), "a settings row's default or member disagrees with FilterSettings");

}  // namespace
