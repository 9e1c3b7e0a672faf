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

// Paths: the folder and the last component ("." for a bare name, "C:" for "C:name"), and a
// name joined to a folder.
bool is_separator(wchar_t c);
void split_wide_path(const std::wstring &path, std::wstring &folder, std::wstring &base);
std::wstring join_path(const std::wstring &folder, const std::wstring &name);

// A handle (HANDLE) for queries only, on any kind of file, folders too, or
// INVALID_HANDLE_VALUE; the file's identity, volume serial number and file index, by it.
void *open_for_query(const std::wstring &path);
bool identity_of(void *handle, unsigned long long &volume, unsigned long long &index);

// A name folded to lower case, as the file system compares names.
std::string folded(const std::wstring &name);

// Writes UTF-8 text to a standard stream: through WriteConsoleW on a console, as UTF-8 bytes
// to a file or a pipe.
void write_text(int fd, const std::string &utf8);

}  // namespace cli
