// The Windows side of file_identity.h: a file is known by the serial number of its volume
// and its 64-bit file index; a name not there yet by its folder's identity and its own name,
// folded to lower case, as the file system compares names.
#include "cli/io/file_identity.h"

#include <windows.h>

#include <io.h>

#include "cli/io/device_names.h"
#include "cli/io/win/wide_text.h"

namespace cli {

void split_path(const std::string &path, std::string &folder, std::string &base) {
    std::wstring wide_folder, wide_base;
    split_wide_path(widen(path), wide_folder, wide_base);
    folder = narrow(wide_folder);
    base = narrow(wide_base);
}

// Windows has symbolic links too, but a rename over one replaces the link: the entry of a
// name is what the name itself holds.
FileKey key_of_entry(const std::string &path) { return key_of_path(path); }

FileKey key_of_path(const std::string &path) {
    FileKey key;
    // A device is no file to compare, and opening one, even for a query, has effects of its
    // own (a port raises its lines).
    if (windows_device(path).kind != DeviceKind::NONE)
        return key;
    const std::wstring wide = widen(path);
    HANDLE handle = (HANDLE)open_for_query(wide);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            key.known = identity_of(handle, key.device, key.inode);
        CloseHandle(handle);
        return key;
    }
    const DWORD failure = GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND)
        return key;
    // Not there yet: its folder's identity and its own name.
    std::wstring folder, base;
    split_wide_path(wide, folder, base);
    if (base.empty())
        return key;
    HANDLE dir = (HANDLE)open_for_query(folder);
    if (dir == INVALID_HANDLE_VALUE)
        return key;
    key.known = identity_of(dir, key.device, key.inode);
    CloseHandle(dir);
    key.name = folded(base);
    return key;
}

FileKey key_of_descriptor(int fd) {
    FileKey key;
    HANDLE handle = (HANDLE)_get_osfhandle(fd);
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK)
        key.known = identity_of(handle, key.device, key.inode);
    return key;
}

bool same_file(const FileKey &a, const FileKey &b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

}  // namespace cli
