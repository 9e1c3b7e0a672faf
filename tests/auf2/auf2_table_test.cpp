// The plug-in table as the editor reads it: the effect's name and information line, and the
// 32-bit plug-in's settings that act in this editor, with its labels (in UTF-16), ranges and
// defaults, in its order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

#include "base/version.h"
#include "host2/plugin2.h"
#include "tests/auf2/auf2_support.h"

namespace {

using namespace auf2test;

struct TrackRow {
    const wchar_t *label;
    double minimum, maximum, value;
};
struct CheckRow {
    const wchar_t *label;
    bool value;
};

TEST(Auf2Table, NamesTheEffectAndCarriesThe32BitSettingsThatActHere) {
    std::unique_ptr<Editor2Simulator> host = make_host();
    ASSERT_TRUE(host->ok()) << host->error();
    const FILTER_PLUGIN_TABLE *table = host->table();
    EXPECT_EQ(table->flag, FILTER_PLUGIN_FLAG_VIDEO);
    EXPECT_STREQ(table->name, L"Quorift");
    EXPECT_EQ(table->label, nullptr);
    const std::string narrow_version = VANTREL_VERSION;
    const std::wstring version(narrow_version.begin(), narrow_version.end());
    EXPECT_EQ(std::wstring(table->information), L"vantrel by Maruten, ver" + version);
    EXPECT_EQ(table->func_proc_audio, nullptr);
    EXPECT_NE(table->func_proc_video, nullptr);

    // UTF-16 code units, so that a label cannot pass by the source file's encoding.
    const wchar_t top[] = {0x4E0A, 0}, bottom[] = {0x4E0B, 0}, motion[] = {0x52D5, 0x304D, 0};
    const wchar_t show[] = {0x52D5, 0x304D, 0x306E, 0x8868, 0x793A, 0};
    const TrackRow tracks[] = {{L"tap", 0, 6, 0}, {top, 0, 64, 0}, {bottom, 0, 64, 0}, {motion, 0, 256, 24}};
    const CheckRow checks[] = {{L"MMX/SSE", true}, {show, false}};

    void **item = table->items;
    for (const TrackRow &row : tracks) {
        ASSERT_NE(*item, nullptr);
        const FILTER_ITEM_TRACK *t = (const FILTER_ITEM_TRACK *)*item++;
        SCOPED_TRACE(testing::Message() << "item " << (item - table->items));
        EXPECT_STREQ(t->type, L"track");
        EXPECT_STREQ(t->name, row.label);
        EXPECT_EQ(t->minimum, row.minimum);
        EXPECT_EQ(t->maximum, row.maximum);
        EXPECT_EQ(t->value, row.value);
        EXPECT_EQ(t->step, 1.0);
    }
    for (const CheckRow &row : checks) {
        ASSERT_NE(*item, nullptr);
        const FILTER_ITEM_CHECK *c = (const FILTER_ITEM_CHECK *)*item++;
        SCOPED_TRACE(testing::Message() << "item " << (item - table->items));
        EXPECT_STREQ(c->type, L"check");
        EXPECT_STREQ(c->name, row.label);
        EXPECT_EQ(c->value, row.value);
    }
    EXPECT_EQ(*item, nullptr) << "no setting beyond those that act in this editor";
}

// What the video call takes from the records: each slider rounded and kept in its range (a
// value that is no number is the default), the tap slider's v as 2v + 3 taps, each box by its
// byte; the settings this editor does not show stay off.
TEST(Auf2Table, SettingsAreReadFromTheRecordsIntoTheirMembers) {
    if (!plugin_linked())
        GTEST_SKIP() << "reads the linked-in plug-in's records";
    std::unique_ptr<Editor2Simulator> host = make_host();
    ASSERT_TRUE(host->ok()) << host->error();
    void **items = host->table()->items;
    FILTER_ITEM_TRACK *tracks[4];
    for (int i = 0; i < 4; ++i)
        tracks[i] = (FILTER_ITEM_TRACK *)items[i];
    FILTER_ITEM_CHECK *simd = (FILTER_ITEM_CHECK *)items[4], *show = (FILTER_ITEM_CHECK *)items[5];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double tap, top, bottom, motion;
        unsigned char simd, show;
        int taps, want_top, want_bottom, want_motion;
        bool want_simd, want_show;
    } cases[] = {
        {0, 0, 0, 24, 1, 0, 3, 0, 0, 24, true, false},       // the defaults
        {6, 64, 7, 256, 0, 1, 15, 64, 7, 256, false, true},  // the far ends, each member apart
        {2.4, 1.6, 2.5, 0.49, 2, 255, 7, 2, 3, 0, true, true},  // rounded; any byte is on
        {-3, -1, 65, 1000, 0, 0, 3, 0, 64, 256, false, false},  // kept within the ranges
        {nan, inf, -inf, nan, 1, 0, 3, 0, 0, 24, true, false},  // no number: the default
    };
    const FILTER_ITEM_TRACK saved_tracks[4] = {*tracks[0], *tracks[1], *tracks[2], *tracks[3]};
    const FILTER_ITEM_CHECK saved_simd = *simd, saved_show = *show;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tap " << c.tap << " top " << c.top << " bottom "
                                        << c.bottom << " motion " << c.motion);
        tracks[0]->value = c.tap;
        tracks[1]->value = c.top;
        tracks[2]->value = c.bottom;
        tracks[3]->value = c.motion;
        std::memcpy(&simd->value, &c.simd, 1);
        std::memcpy(&show->value, &c.show, 1);
        const FilterSettings s = plugin2_settings();
        EXPECT_EQ(s.taps, c.taps);
        EXPECT_EQ(s.top, c.want_top);
        EXPECT_EQ(s.bottom, c.want_bottom);
        EXPECT_EQ(s.motion, c.want_motion);
        EXPECT_EQ(s.simd, c.want_simd);
        EXPECT_EQ(s.show_motion, c.want_show);
        EXPECT_FALSE(s.next_frame || s.use_max);
    }
    for (int i = 0; i < 4; ++i)
        *tracks[i] = saved_tracks[i];
    *simd = saved_simd;
    *show = saved_show;
}

}  // namespace
