/*
 * Checks the plug-in's filter descriptor against fixed expectations: its name, information and
 * flag, that each unused slot is empty, the slider and check box labels byte for byte with their
 * ranges and defaults, that the loaded shared library exports the same descriptor, how
 * editor_settings turns the host's arrays into FilterSettings, and what the callbacks return.
 * Tests either call GetFilterTable directly or go through HostSimulator, whose ok() must hold
 * before its descriptor or callbacks are used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/aviutl_filter.h"
#include "host/frame_path.h"
#include "host/settings.h"
#include "simulator/host_simulator.h"

namespace {

// Wrapping in std::string compares by content and lets gtest print both byte sequences on a
// mismatch.
std::string bytes(const char *text) { return std::string(text); }

TEST(Descriptor, NameInformationFlagAndUnusedSlots) {
    FILTER_DLL *d = GetFilterTable();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GetFilterTable(), d) << "the same record on every call";
    EXPECT_STREQ(d->name, "Quorift");
    EXPECT_STREQ(d->information, "vantrel by Maruten, ver1.3.1");
    EXPECT_EQ(d->flag, 0x40000);
    EXPECT_EQ(d->x, 0);
    EXPECT_EQ(d->y, 0);
    EXPECT_EQ(d->func_WndProc, nullptr);
    EXPECT_EQ(d->track, nullptr);
    EXPECT_EQ(d->check, nullptr);
    EXPECT_EQ(d->exfunc, nullptr);
    EXPECT_EQ(d->ex_data_ptr, nullptr);
    EXPECT_EQ(d->ex_data_size, 0);
    EXPECT_EQ(d->func_save_start, nullptr);
    EXPECT_EQ(d->func_save_end, nullptr);
    EXPECT_EQ(d->hwnd, nullptr);
    EXPECT_EQ(d->dll_hinst, nullptr);
    EXPECT_EQ(d->ex_data_def, nullptr);
    EXPECT_EQ(d->func_is_saveframe, nullptr);
    EXPECT_EQ(d->func_project_load, nullptr);
    EXPECT_EQ(d->func_project_save, nullptr);
    EXPECT_EQ(d->func_modify_title, nullptr);
    EXPECT_EQ(d->dll_path, nullptr);
    EXPECT_EQ(d->reserve[0], 0);
    EXPECT_EQ(d->reserve[1], 0);
    // Of the function slots checked here, only these four must be set.
    EXPECT_NE(d->func_proc, nullptr);
    EXPECT_NE(d->func_init, nullptr);
    EXPECT_NE(d->func_exit, nullptr);
    EXPECT_NE(d->func_update, nullptr);
}

TEST(Descriptor, SlidersWithShiftJisLabelsRangesAndDefaults) {
    FILTER_DLL *d = GetFilterTable();
    // ASSERT rather than EXPECT: the loop reads four entries of each array, so a shorter table
    // stops the test before it reads past the end.
    ASSERT_EQ(d->track_n, 4);
    // Only the last slider has a nonzero default, 24, which the shared-library test reads back
    // through the host.
    struct Row {
        const char *label;
        int minimum, maximum, defaults;
    } rows[4] = {
        {"tap", 0, 6, 0},
        {"\x8F\xE3", 0, 64, 0},
        {"\x89\xBA", 0, 64, 0},
        {"\x93\xAE\x82\xAB", 0, 256, 24},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Byte comparison means any re-encoding of the multi-byte labels fails, not just a change
        // of text.
        EXPECT_EQ(bytes(d->track_name[i]), bytes(rows[i].label));
        EXPECT_EQ(d->track_s[i], rows[i].minimum);
        EXPECT_EQ(d->track_e[i], rows[i].maximum);
        EXPECT_EQ(d->track_default[i], rows[i].defaults);
    }
}

TEST(Descriptor, CheckBoxesWithShiftJisLabelsAndDefaults) {
    FILTER_DLL *d = GetFilterTable();
    ASSERT_EQ(d->check_n, 5);
    const unsigned char show_motion[] = {0x93, 0xAE, 0x82, 0xAB, 0x82, 0xCC, 0x95, 0x5C, 0x8E, 0xA6, 0};
    const unsigned char next_frame[] = {0x8E, 0x9F, 0x83, 0x74, 0x83, 0x8C, 0x81, 0x5B, 0x83, 0x80, 0x82,
                                        0xE0, 0x8E, 0x51, 0x8F, 0xC6, 0x82, 0xB7, 0x82, 0xE9, 0};
    const unsigned char multithread[] = {0x83, 0x7D, 0x83, 0x8B, 0x83, 0x60, 0x83, 0x58,
                                         0x83, 0x8C, 0x83, 0x62, 0x83, 0x68, 0};
    // The byte arrays end in 0, so cast to const char * they serve as C strings beside the ASCII
    // labels.
    const char *labels[5] = {"MMX/SSE", (const char *)show_motion, (const char *)next_frame, "MAX",
                             (const char *)multithread};
    // Only the first box, the SIMD one, starts on.
    const int defaults[5] = {1, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bytes(d->check_name[i]), bytes(labels[i]));
        EXPECT_EQ(d->check_default[i], defaults[i]);
    }
    // The 0x5C inside "show motion" is the second byte of a double-byte character, not an escape.
    EXPECT_EQ(std::strlen(d->check_name[CHECK_SHOW_MOTION]), 10u);
}

TEST(Descriptor, SharedLibraryExportsTheSameDescriptor) {
    // Loads the built library named by VANTREL_PLUGIN_PATH, a macro defined outside this file,
    // instead of using the linked-in table.
    hostsim::HostSimulator host{std::string(VANTREL_PLUGIN_PATH)};
    ASSERT_TRUE(host.ok()) << host.error();
    const FILTER_DLL *d = host.descriptor();
    EXPECT_STREQ(d->name, "Quorift");
    EXPECT_EQ(d->track_n, 4);
    EXPECT_EQ(d->check_n, 5);
    EXPECT_EQ(host.track(TRACK_MOTION), 24) << "the host starts from the defaults";
    EXPECT_EQ(host.check(CHECK_SIMD), 1);
}

// The settings a frame takes from the host's arrays: the tap slider's v as 2v + 3 taps (kept
// within 0..6 first), the other sliders as they are, each box on when not 0; multithread is
// the plug-in's own and reaches no filter setting.
TEST(Descriptor, EditorSettingsReadEachSliderAndBoxIntoItsMember) {
    struct Case {
        int track[TRACK_COUNT], check[CHECK_COUNT];
        // Each want lists taps, top, bottom and motion, then the SIMD, show-motion, next-frame and
        // MAX flags; for example tap -5 is kept to 0 and gives 2*0+3 = 3 taps, tap 1000 is kept to
        // 6 and gives 15, and check values 7 and -1 both count as on.
        FilterSettings want;
    } cases[] = {
        {{0, 0, 0, 24}, {1, 0, 0, 0, 0}, {3, 0, 0, 24, true, false, false, false}},
        {{6, 64, 5, 256}, {0, 1, 0, 0, 1}, {15, 64, 5, 256, false, true, false, false}},
        {{3, 1, 64, 0}, {0, 0, 1, 0, 0}, {9, 1, 64, 0, false, false, true, false}},
        {{1, 2, 3, 4}, {7, 0, 0, -1, 1}, {5, 2, 3, 4, true, false, false, true}},
        {{-5, 0, 0, 24}, {1, 0, 0, 0, 0}, {3, 0, 0, 24, true, false, false, false}},
        {{1000, 0, 0, 24}, {1, 0, 0, 0, 0}, {15, 0, 0, 24, true, false, false, false}},
    };
    for (const Case &c : cases) {
        // The FILTER only points at these arrays, so they must outlive the editor_settings call.
        int track[TRACK_COUNT], check[CHECK_COUNT];
        std::memcpy(track, c.track, sizeof track);
        std::memcpy(check, c.check, sizeof check);
        // Value-initialised, so every member except the two array pointers is zero or null.
        FILTER fp{};
        fp.track = track;
        fp.check = check;
        const FilterSettings s = editor_settings(&fp);
        SCOPED_TRACE(testing::Message() << "tap " << c.track[0] << " top " << c.track[1]
                                        << " bottom " << c.track[2] << " motion " << c.track[3]);
        EXPECT_EQ(s.taps, c.want.taps);
        EXPECT_EQ(s.top, c.want.top);
        EXPECT_EQ(s.bottom, c.want.bottom);
        EXPECT_EQ(s.motion, c.want.motion);
        EXPECT_EQ(s.simd, c.want.simd);
        EXPECT_EQ(s.show_motion, c.want.show_motion);
        EXPECT_EQ(s.next_frame, c.want.next_frame);
        EXPECT_EQ(s.use_max, c.want.use_max);
    }
}

TEST(Callbacks, AlwaysReturnExactlyOne) {
    FILTER_DLL *d = GetFilterTable();
    // d and host use the same entry, so func_update is called on the host's FILTER once
    // host.init() has run, and host.exit() comes last.
    hostsim::HostSimulator host(GetFilterTable);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.init(), 1);
    // The list goes beyond the listed codes to 0x7FFF and -1, so the expectation of 1 holds
    // whatever status arrives.
    const int statuses[] = {0, 0x10000, 0x10001, 0x10002, 0x10003, 0x20000, 0x20001,
                            0x20002, 0x20003, 0x20004, 0x7FFF, -1};
    for (int status : statuses)
        EXPECT_EQ(d->func_update(host.filter(), status), 1) << status;
    EXPECT_EQ(host.exit(), 1);
}

}  // namespace
