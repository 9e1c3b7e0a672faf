#include "cli/io/device_names.h"

namespace cli {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string upper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return text;
}

bool all_digits(const std::string &text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

// COM and LPT take a digit, or the superscripts one to three, which Windows reads as such.
bool is_port_digit(const std::string &text) {
    return (text.size() == 1 && text[0] >= '0' && text[0] <= '9') || text == "\xc2\xb9" ||
           text == "\xc2\xb2" || text == "\xc2\xb3";
}

// The device a last path component stands for, as Windows reads it: trailing dots and
// spaces dropped, then what comes before an extension or a stream name (":"), spaces before
// those dropped too. Newer Windows versions reserve fewer of these forms; a name some version
// gives a device is one.
DeviceName dos_device(const std::string &component) {
    std::string stem = component;
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' '))
        stem.pop_back();
    stem = stem.substr(0, stem.find_first_of(".:"));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    const std::string name = upper(stem);
    DeviceName device;
    if (name == "CON" || name == "CONIN$" || name == "CONOUT$")
        device.kind = DeviceKind::CONSOLE;
    else if (name == "NUL")
        device.kind = DeviceKind::NUL;
    else if (name == "PRN" || name == "AUX" ||
             ((name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
              is_port_digit(name.substr(3))))
        device.kind = DeviceKind::PORT;
    else
        return device;
    device.device = name;
    device.reserved = upper(component) != name;
    return device;
}

}  // namespace

DeviceName windows_device(const std::string &path) {
    // \\.\NAME and \\?\NAME name the device namespace itself, where every name is a device
    // (COM10 and up are reached only this way) and pipes live under pipe\.
    if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) &&
        (path[2] == '.' || path[2] == '?') && is_separator(path[3])) {
        const std::string rest = path.substr(4);
        const size_t cut = rest.find_first_of("\\/");
        if (cut == std::string::npos) {
            if (rest.empty())
                return DeviceName();
            DeviceName device = dos_device(rest);
            const std::string name = upper(rest);
            if (device.kind == DeviceKind::NONE &&
                (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
                all_digits(name.substr(3)))
                device = {DeviceKind::PORT, name, false};
            else if (device.kind == DeviceKind::NONE)
                device = {DeviceKind::OTHER, rest, false};
            return device;
        }
        const std::string first = upper(rest.substr(0, cut));
        if (first == "PIPE" || first == "MAILSLOT")
            return DeviceName();
        // A path through a volume or a share: its last name is read as any other below.
        // (\\?\ paths reach the file system literally, where "con" can be a file; refusing
        // such a rare name costs less than opening a device by mistake.)
    }
    size_t start = 0;
    const size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos)
        start = cut + 1;
    else if (path.size() >= 2 && path[1] == ':' &&
             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        start = 2;  // "C:con" is CON, relative to C:'s current folder
    return dos_device(path.substr(start));
}

std::string device_text(const DeviceName &name) {
    switch (name.kind) {
    case DeviceKind::CONSOLE:
        return "the console";
    case DeviceKind::NUL:
        return "the null device";
    case DeviceKind::PORT:
        if (name.device == "PRN")
            return "the printer port PRN";
        if (name.device == "AUX")
            return "the auxiliary port AUX";
        return (name.device.compare(0, 3, "COM") == 0 ? "the serial port " : "the parallel port ") +
               name.device;
    case DeviceKind::OTHER:
        return "the device \\\\.\\" + name.device;
    case DeviceKind::NONE:
        break;
    }
    return "";
}

}  // namespace cli
