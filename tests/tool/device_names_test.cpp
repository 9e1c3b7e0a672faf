// The names Windows gives to devices: each form that opens a device is told as one, and the
// names that merely look like one are left to be files.
#include <gtest/gtest.h>

#include <string>

#include "cli/io/device_names.h"

namespace {

using cli::DeviceKind;

// One row of the table below: the path handed to windows_device and the three fields its result
// must carry.
struct Case {
    const char *path;
    DeviceKind kind;
    // Device names come back in upper case whatever the path's case, as "con.y4m" giving "CON"
    // shows, and digits past ASCII are kept byte for byte after the upper-cased letters.
    const char *device;  // "" for NONE
    // A bare name in any folder or drive form stays false ("videos/con", "C:con", "\\\\.\\CON"),
    // while an extension, trailing dot or space, or a colon with or without a stream name after it
    // makes it true.
    bool reserved;  // more than the device's own name, case aside
};

// The NONE rows are the near misses: "COM10" alone is a file, yet "\\\\.\\COM10" is a port, so the
// device-namespace prefix changes the answer. The "\\\\?\\" form still tells "nul.y4m" as NUL
// while "in.y4m" there stays a file, and a name inside a pipe or GLOBALROOT path is never a
// device.
const Case CASES[] = {
    // The console, in any case, folder, extension, with trailing dots and spaces, as a stream.
    {"CON", DeviceKind::CONSOLE, "CON", false},
    {"con", DeviceKind::CONSOLE, "CON", false},
    {"con.y4m", DeviceKind::CONSOLE, "CON", true},
    {"Con.Tar.Gz", DeviceKind::CONSOLE, "CON", true},
    {"CON.", DeviceKind::CONSOLE, "CON", true},
    {"CON .y4m", DeviceKind::CONSOLE, "CON", true},
    {"con. . ", DeviceKind::CONSOLE, "CON", true},
    {"CON:", DeviceKind::CONSOLE, "CON", true},
    {"con:stream", DeviceKind::CONSOLE, "CON", true},
    {"C:\\videos\\con.y4m", DeviceKind::CONSOLE, "CON", true},
    {"videos/con", DeviceKind::CONSOLE, "CON", false},
    {"C:con", DeviceKind::CONSOLE, "CON", false},
    {"\\\\server\\share\\CON", DeviceKind::CONSOLE, "CON", false},
    {"CONIN$", DeviceKind::CONSOLE, "CONIN$", false},
    {"conout$.y4m", DeviceKind::CONSOLE, "CONOUT$", true},
    {"\\\\.\\CON", DeviceKind::CONSOLE, "CON", false},
    {"\\\\.\\CONIN$", DeviceKind::CONSOLE, "CONIN$", false},
    {"//./conout$", DeviceKind::CONSOLE, "CONOUT$", false},
    {"\\\\?\\CONOUT$", DeviceKind::CONSOLE, "CONOUT$", false},
    // The null device.
    {"NUL", DeviceKind::NUL, "NUL", false},
    {"nul.y4m", DeviceKind::NUL, "NUL", true},
    {"D:\\out\\NUL", DeviceKind::NUL, "NUL", false},
    {"\\\\.\\NUL", DeviceKind::NUL, "NUL", false},
    // Ports: opening one alone raises its lines.
    {"PRN", DeviceKind::PORT, "PRN", false},
    {"aux.y4m", DeviceKind::PORT, "AUX", true},
    {"COM1", DeviceKind::PORT, "COM1", false},
    {"com9.y4m", DeviceKind::PORT, "COM9", true},
    {"COM0", DeviceKind::PORT, "COM0", false},
    {"lpt1", DeviceKind::PORT, "LPT1", false},
    {"C:\\x\\LPT3.txt", DeviceKind::PORT, "LPT3", true},
    {"COM\xc2\xb9", DeviceKind::PORT, "COM\xc2\xb9", false},
    {"lpt\xc2\xb3.y4m", DeviceKind::PORT, "LPT\xc2\xb3", true},
    {"\\\\.\\COM10", DeviceKind::PORT, "COM10", false},
    {"\\\\.\\COM1", DeviceKind::PORT, "COM1", false},
    // Other names of the device namespace: volumes and disks.
    {"\\\\.\\C:", DeviceKind::OTHER, "C:", false},
    {"\\\\.\\PhysicalDrive0", DeviceKind::OTHER, "PhysicalDrive0", false},
    {"\\\\?\\Volume{1b3c5d7e-0000-0000-0000-100000000000}", DeviceKind::OTHER,
     "Volume{1b3c5d7e-0000-0000-0000-100000000000}", false},
    // Files, folders and pipes, however close their names come.
    {"in.y4m", DeviceKind::NONE, "", false},
    {"console.y4m", DeviceKind::NONE, "", false},
    {"conin.y4m", DeviceKind::NONE, "", false},
    {"COM10", DeviceKind::NONE, "", false},
    {"COM", DeviceKind::NONE, "", false},
    {"COMA", DeviceKind::NONE, "", false},
    {"LPT12.y4m", DeviceKind::NONE, "", false},
    {"com\xc2\xb4", DeviceKind::NONE, "", false},
    {"nul_out.y4m", DeviceKind::NONE, "", false},
    {"null", DeviceKind::NONE, "", false},
    {" con", DeviceKind::NONE, "", false},
    {".con", DeviceKind::NONE, "", false},
    {"con\\in.y4m", DeviceKind::NONE, "", false},
    {"C:\\videos\\", DeviceKind::NONE, "", false},
    {"C:", DeviceKind::NONE, "", false},
    {"", DeviceKind::NONE, "", false},
    {"\\\\.\\", DeviceKind::NONE, "", false},
    {"\\\\.\\pipe\\vantrel", DeviceKind::NONE, "", false},
    {"\\\\.\\PIPE\\con", DeviceKind::NONE, "", false},
    {"\\\\?\\C:\\videos\\in.y4m", DeviceKind::NONE, "", false},
    {"\\\\?\\C:\\videos\\nul.y4m", DeviceKind::NUL, "NUL", true},
    {"\\\\.\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\in.y4m", DeviceKind::NONE, "", false},
};

// Every row is checked on all three fields. The path is printed in quotes so that leading and
// trailing spaces, as in " con" and "con. . ", show in a failure.
TEST(DeviceNames, EachFormIsToldAsItsDevice) {
    for (const Case &c : CASES) {
        const cli::DeviceName name = cli::windows_device(c.path);
        // Both kinds are cast to int so that a mismatch prints as a number, not as raw bytes.
        EXPECT_EQ((int)name.kind, (int)c.kind) << '"' << c.path << '"';
        EXPECT_EQ(name.device, c.device) << '"' << c.path << '"';
        EXPECT_EQ(name.reserved, c.reserved) << '"' << c.path << '"';
    }
}

// device_text works on the result of windows_device, not on the path. The port texts take their
// kind from the device name (PRN, AUX, COM, LPT), an OTHER device is shown with its whole
// namespace path, and a plain file gives the empty string.
TEST(DeviceNames, MessagesNameTheDevice) {
    const struct {
        const char *path, *text;
    } texts[] = {
        {"con.y4m", "the console"},
        {"NUL", "the null device"},
        {"prn", "the printer port PRN"},
        {"AUX", "the auxiliary port AUX"},
        {"com3.y4m", "the serial port COM3"},
        {"LPT1", "the parallel port LPT1"},
        {"\\\\.\\PhysicalDrive0", "the device \\\\.\\PhysicalDrive0"},
        {"in.y4m", ""},
    };
    // Each path is classified first and then turned into text, so a wrong kind shows up here as
    // the wrong wording.
    for (const auto &t : texts)
        EXPECT_EQ(cli::device_text(cli::windows_device(t.path)), t.text) << t.path;
}

}  // namespace
