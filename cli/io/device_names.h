// Windows gives some names to devices, in every folder and whatever their extension: CON is
// the console, NUL the null device, COM1 a serial port. Opening such a name as a file waits
// for the keyboard, or raises a port's lines before anything can be checked, so the name
// alone decides. Plain string work, built on every system, so the rules are tested natively.
#pragma once

#include <string>

namespace cli {

enum class DeviceKind {
    NONE,     // a file, a folder or a pipe: left to opening it
    CONSOLE,  // CON, CONIN$, CONOUT$
    NUL,      // the null device
    PORT,     // PRN, AUX, COMn, LPTn
    OTHER,    // any other name of the device namespace (\\.\C:, \\.\PhysicalDrive0)
};

struct DeviceName {
    DeviceKind kind = DeviceKind::NONE;
    std::string device;     // what Windows opens: "CON", "COM1", "C:"
    bool reserved = false;  // the name is more than the device's own in any case ("con.y4m", "nul ")
};

// What the Windows path `path` (UTF-8, either separator) opens when it is a device.
DeviceName windows_device(const std::string &path);

// The device for messages: "the console", "the serial port COM1".
std::string device_text(const DeviceName &name);

}  // namespace cli
