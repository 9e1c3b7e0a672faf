/*
 * Checks a plug-in's FILTER_DLL descriptor against the values the filter is designed with, and
 * turns it into text for comparison. check_descriptor goes field by field through the structure.
 * check_descriptor_bytes reads the same record as raw 32-bit words at fixed byte offsets, and does
 * so only in i386 builds. describe_descriptor prints every field without judging it. All three
 * share the expected tables and hex, so labels are compared and shown byte for byte rather than as
 * text in some encoding.
 */
#include "descriptor_check.h"

#include <cstdint>
#include <cstring>

#include "base/version.h"

namespace wintest {

namespace {

// Each byte becomes two uppercase hex digits, so "ab" gives "6162"; output stops at the first zero
// byte, and a null pointer gives "null".
std::string hex(const char *text) {
    if (!text)
        return "null";
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out;
}

// Expected labels, minimums, maximums and defaults by slot. strcmp compares the labels as bytes,
// so the same text in another encoding counts as different.
const char *const TRACK_LABELS[4] = {"tap", "\x8F\xE3", "\x89\xBA", "\x93\xAE\x82\xAB"};
const int TRACK_MIN[4] = {0, 0, 0, 0};
const int TRACK_MAX[4] = {6, 64, 64, 256};
const int TRACK_DEFAULT[4] = {0, 0, 0, 24};
const char *const CHECK_LABELS[5] = {
    "MMX/SSE",
    "\x93\xAE\x82\xAB\x82\xCC\x95\x5C\x8E\xA6",
    "\x8E\x9F\x83\x74\x83\x8C\x81\x5B\x83\x80\x82\xE0\x8E\x51\x8F\xC6\x82\xB7\x82\xE9",
    "MAX",
    "\x83\x7D\x83\x8B\x83\x60\x83\x58\x83\x8C\x83\x62\x83\x68",
};
const int CHECK_DEFAULT[5] = {1, 0, 0, 0, 0};
// The version macro is joined by string-literal concatenation, so the expected text follows the
// version the build is made with.
const char INFORMATION[] = "vantrel by Maruten, ver" VANTREL_VERSION;

}  // namespace

std::vector<std::string> check_descriptor(const FILTER_DLL *d) {
    std::vector<std::string> faults;
    // A failed condition adds its message and checking goes on, so one call reports every
    // difference.
    auto expect = [&](bool ok, const std::string &what) {
        if (!ok)
            faults.push_back(what);
    };
    // A null pointer on either side never matches, so a missing string is always reported.
    auto same = [](const char *a, const char *b) { return a && b && strcmp(a, b) == 0; };
    if (!d)
        return {"no descriptor"};
    expect(d->flag == 0x40000, "flag is not FILTER_FLAG_EX_INFORMATION alone");
    expect(d->x == 0 && d->y == 0, "x and y are not 0");
    expect(same(d->name, "Quorift"), "name is not \"Quorift\" (" + hex(d->name) + ")");
    expect(same(d->information, INFORMATION), "information is not \"" + std::string(INFORMATION) + "\"");
    expect(d->track_n == 4, "track_n is not 4");
    expect(d->check_n == 5, "check_n is not 5");
    // Per-slot checks run only when the count is right and all four arrays are present, so no
    // array is indexed through null. Otherwise one message stands for every slot.
    if (d->track_n == 4 && d->track_name && d->track_default && d->track_s && d->track_e)
        for (int i = 0; i < 4; ++i) {
            std::string slot = "slider " + std::to_string(i);
            expect(same(d->track_name[i], TRACK_LABELS[i]), slot + " label is " + hex(d->track_name[i]));
            expect(d->track_s[i] == TRACK_MIN[i], slot + " minimum");
            expect(d->track_e[i] == TRACK_MAX[i], slot + " maximum");
            expect(d->track_default[i] == TRACK_DEFAULT[i], slot + " default");
        }
    else
        faults.push_back("slider arrays missing");
    if (d->check_n == 5 && d->check_name && d->check_default)
        for (int i = 0; i < 5; ++i) {
            std::string slot = "check box " + std::to_string(i);
            expect(same(d->check_name[i], CHECK_LABELS[i]), slot + " label is " + hex(d->check_name[i]));
            expect(d->check_default[i] == CHECK_DEFAULT[i], slot + " default");
        }
    else
        faults.push_back("check-box arrays missing");
    // Only the four callbacks the host calls have to be set.
    expect(d->func_proc && d->func_init && d->func_exit && d->func_update, "a callback is missing");
    // Host-filled slots and unused slots must all be zero; one message covers every one of them.
    expect(!d->func_WndProc && !d->track && !d->check && !d->ex_data_ptr && d->ex_data_size == 0 &&
               !d->func_save_start && !d->func_save_end && !d->exfunc && !d->hwnd && !d->dll_hinst &&
               !d->ex_data_def && !d->func_is_saveframe && !d->func_project_load && !d->func_project_save &&
               !d->func_modify_title && !d->dll_path && d->reserve[0] == 0 && d->reserve[1] == 0,
           "a slot that must be zero is set");
    return faults;
}

// Copies the first 140 bytes into 35 words and turns words back into pointers, which needs 32-bit
// pointers. Other builds return an empty list.
std::vector<std::string> check_descriptor_bytes(const void *record) {
    std::vector<std::string> faults;
#if defined(__i386__)
    uint32_t dword[35];
    memcpy(dword, record, sizeof dword);
    // The helpers take byte offsets, as the messages do, and divide by 4 to find the word: +20 is
    // word 5.
    auto text = [&](int offset) { return (const char *)(uintptr_t)dword[offset / 4]; };
    auto ints = [&](int offset) { return (const int *)(uintptr_t)dword[offset / 4]; };
    auto strings = [&](int offset) { return (char *const *)(uintptr_t)dword[offset / 4]; };
    if (dword[0] != 0x40000)
        faults.push_back("dword at +0 (flag) is not 0x40000");
    if (dword[1] != 0 || dword[2] != 0)
        faults.push_back("dwords at +4, +8 (x, y) are not 0");
    if (!text(12) || strcmp(text(12), "Quorift") != 0)
        faults.push_back("dword at +12 does not point to \"Quorift\"");
    if (dword[16 / 4] != 4 || dword[36 / 4] != 5)
        faults.push_back("dwords at +16, +36 (track_n, check_n) are not 4 and 5");
    // Spot checks: only the last slider label (index 3) and, below, the last check-box label
    // (index 4) are compared, which shows the word leads to the right array.
    if (!strings(20) || strcmp(strings(20)[3], TRACK_LABELS[3]) != 0)
        faults.push_back("dword at +20 does not lead to the slider labels");
    // Index 3 is the motion slider: default 24, minimum 0, maximum 256, as in the tables above.
    if (!ints(24) || ints(24)[3] != 24 || !ints(28) || ints(28)[3] != 0 || !ints(32) || ints(32)[3] != 256)
        faults.push_back("dwords at +24, +28, +32 do not lead to the motion slider's default, minimum, maximum");
    if (!strings(40) || strcmp(strings(40)[4], CHECK_LABELS[4]) != 0 || !ints(44) || ints(44)[0] != 1)
        faults.push_back("dwords at +40, +44 do not lead to the check-box labels and defaults");
    // The four callback words are checked only for being non-zero.
    for (int offset : {48, 52, 56, 60})
        if (dword[offset / 4] == 0)
            faults.push_back("callback dword at +" + std::to_string(offset) + " is 0");
    if (!text(84) || strcmp(text(84), INFORMATION) != 0)
        faults.push_back("dword at +84 does not point to the information string");
    // Every word from +64 to +136 must be zero, except the information pointer at +84.
    for (int offset = 64; offset < 140; offset += 4)
        if (offset != 84 && dword[offset / 4] != 0)
            faults.push_back("dword at +" + std::to_string(offset) + " is not 0");
#else
    (void)record;
#endif
    return faults;
}

// Describes every field without judging it: strings in hex, counts and values as numbers, pointers
// as set or null. Each per-slot loop stops at 32, so a wild count cannot run on, and a null array
// prints "null" for each slot.
std::string describe_descriptor(const FILTER_DLL *d) {
    if (!d)
        return "none";
    auto set = [](const void *p) { return std::string(p ? "set" : "null"); };
    std::string s = "flag=" + std::to_string(d->flag) + " x=" + std::to_string(d->x) + " y=" + std::to_string(d->y) +
                    " name=" + hex(d->name) + " information=" + hex(d->information) +
                    " track_n=" + std::to_string(d->track_n);
    for (int i = 0; i < d->track_n && i < 32; ++i)
        s += " track" + std::to_string(i) + "=" + (d->track_name ? hex(d->track_name[i]) : "null") + "," +
             (d->track_s ? std::to_string(d->track_s[i]) : "null") + "," +
             (d->track_e ? std::to_string(d->track_e[i]) : "null") + "," +
             (d->track_default ? std::to_string(d->track_default[i]) : "null");
    s += " check_n=" + std::to_string(d->check_n);
    for (int i = 0; i < d->check_n && i < 32; ++i)
        s += " check" + std::to_string(i) + "=" + (d->check_name ? hex(d->check_name[i]) : "null") + "," +
             (d->check_default ? std::to_string(d->check_default[i]) : "null");
    s += " proc=" + set((const void *)d->func_proc) + " init=" + set((const void *)d->func_init) +
         " exit=" + set((const void *)d->func_exit) + " update=" + set((const void *)d->func_update) +
         " wndproc=" + set((const void *)d->func_WndProc) + " ex_data=" + set(d->ex_data_ptr) + "," +
         std::to_string(d->ex_data_size) + " save=" + set((const void *)d->func_save_start) + "," +
         set((const void *)d->func_save_end) + " host=" + set(d->track) + "," + set(d->check) + "," +
         set(d->exfunc) + "," + set(d->hwnd) + "," + set(d->dll_hinst) + " rest=" + set(d->ex_data_def) + "," +
         set((const void *)d->func_is_saveframe) + "," + set((const void *)d->func_project_load) + "," +
         set((const void *)d->func_project_save) + "," + set((const void *)d->func_modify_title) + "," +
         set(d->dll_path) + " reserve=" + std::to_string(d->reserve[0]) + "," + std::to_string(d->reserve[1]);
    return s;
}

}  // namespace wintest
