// The plug-in table as the editor reads it: the effect's name and information line, and the
// 32-bit plug-in's settings that act in this editor, with its labels (in UTF-16), ranges and
// defaults, in its order.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "base/version.h"
#include "tests2/auf2_support.h"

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

}  // namespace
