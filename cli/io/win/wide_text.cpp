#include "cli/io/win/wide_text.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/io/byte_stream.h"

namespace cli {

std::wstring widen(const std::string &utf8) {
    if (utf8.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring wide((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0], n);
    return wide;
}

std::string narrow(const std::wstring &utf16) {
    if (utf16.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), (int)utf16.size(), nullptr, 0, nullptr, nullptr);
    std::string text((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), (int)utf16.size(), &text[0], n, nullptr, nullptr);
    return text;
}

int errno_of_win32(unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return 0;
    }
}

std::string win32_error_text(unsigned long code) {
    // Another program holds the file open without sharing it (an editor, a player, a
    // virus scanner): "permission denied" would send the user after the wrong cause.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return "another program has the file open; close it there and try again";
    if (int e = errno_of_win32(code))
        return write_error_text(e);
    // The system's text in English, as the rest of the message is; where the system has no
    // English text (a Japanese Windows, for one) the number alone.
    wchar_t *text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             (LPWSTR)&text, 0, nullptr);
    std::string result;
    if (n > 0 && text) {
        result = narrow(std::wstring(text, n));
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                                   result.back() == ' ' || result.back() == '.'))
            result.pop_back();
    }
    if (text)
        LocalFree(text);
    return result.empty() ? "Windows error " + std::to_string(code) : result;
}

bool is_console(int fd) {
    HANDLE handle = (HANDLE)_get_osfhandle(fd);
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode);
}

void write_text(int fd, const std::string &utf8) {
    if (is_console(fd)) {
        const std::wstring wide = widen(utf8);
        DWORD written = 0;
        WriteConsoleW((HANDLE)_get_osfhandle(fd), wide.data(), (DWORD)wide.size(), &written, nullptr);
        return;
    }
    FILE *stream = fd == 1 ? stdout : stderr;
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder and the last component of a path: "." for a bare name, "C:" for "C:name".
void split_wide_path(const std::wstring &path, std::wstring &folder, std::wstring &base) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos && path.size() >= 2 && path[1] == L':') {
        folder = path.substr(0, 2);
        base = path.substr(2);
        return;
    }
    if (cut == std::wstring::npos) {
        folder = L".";
        base = path;
        return;
    }
    folder = path.substr(0, cut);
    if (folder.empty() || (folder.size() == 2 && folder[1] == L':'))
        folder += path[cut];  // the root of a drive, or of the current one
    base = path.substr(cut + 1);
}

std::wstring join_path(const std::wstring &folder, const std::wstring &name) {
    if (!folder.empty() && (is_separator(folder.back()) || folder.back() == L':'))
        return folder + name;
    return folder + L"\\" + name;
}

// The file's identity: volume serial number and 64-bit file index.
bool identity_of(void *handle, unsigned long long &volume, unsigned long long &index) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    index = (unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow;
    return true;
}

// Opens `path` for queries only (any kind of file, folders too), or INVALID_HANDLE_VALUE.
void *open_for_query(const std::wstring &path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Names compare without regard to case, as the file system does.
std::string folded(const std::wstring &name) {
    std::wstring lower = name;
    if (!lower.empty())
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, name.data(), (int)name.size(), &lower[0],
                      (int)lower.size(), nullptr, nullptr, 0);
    return narrow(lower);
}

}  // namespace cli
