// Windows only: the tool keeps names and messages in UTF-8 and meets the system's UTF-16
// wide API here, so that a name in any language reaches the file system unchanged.
#pragma once

#include <string>

namespace cli {

std::wstring widen(const std::string &utf8);
std::string narrow(const std::wstring &utf16);

// A Win32 error code as the POSIX build would word it where one maps onto an errno (file not
// found, access denied, disk full), else the system's own text.
std::string win32_error_text(unsigned long code);
// The errno a Win32 error code maps to, or 0.
int errno_of_win32(unsigned long code);

// Whether the descriptor is a console (not a file, a pipe or the NUL device, which the C
// runtime's isatty also calls a terminal).
bool is_console(int fd);

// Writes UTF-8 text to a standard stream: through WriteConsoleW on a console, as UTF-8 bytes
// to a file or a pipe.
void write_text(int fd, const std::string &utf8);

}  // namespace cli
