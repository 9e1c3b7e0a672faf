// The Windows side of file_streams.h: names go to the wide API as UTF-16; a regular output
// file is written under a temporary name in its own folder and put in place by MoveFileExW;
// after a failure it is cut back by SetEndOfFile; the same-file checks compare the volume
// serial number and the file index.
#include "cli/io/file_streams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cli/command/message_text.h"
#include "cli/io/descriptors.h"
#include "cli/io/device_names.h"
#include "cli/io/win/wide_text.h"

namespace cli {

namespace {

// An input file whose identity the run's outputs must not replace.
class FileInput : public FdInput {
  public:
    FileInput(int fd, bool owned, const std::string &what) : FdInput(fd, owned) {
        guard_file(this, key_of_descriptor(fd), what);
    }
    ~FileInput() override { unguard_files(this); }
};

// A regular file written under a temporary name beside it, put in place by the first
// commit (or by finish), and cut back to its last commit when the stream is abandoned.
class FileOutput : public FdOutput {
  public:
    FileOutput(int fd, std::wstring temp, std::wstring target, std::string name, bool existed,
               const std::string &what)
        : FdOutput(fd, true), temp_(std::move(temp)), target_(std::move(target)),
          name_(std::move(name)), what_(what), existed_(existed) {
        // The file being written, and what its name holds until it is put in place.
        guard_file(this, key_of_descriptor(fd), what_);
        guard_file(this, key_of_entry(narrow(target_)), what_);
    }
    ~FileOutput() override {
        abandon();
        unguard_files(this);
    }

    bool commit() override { return FdOutput::commit() && (placed_ || place()); }

    bool finish() override {
        if (finished_)
            return !failed_;
        if (!flush() || (!placed_ && !place()))
            return false;
        finished_ = true;
        return close_fd();
    }

    std::string abandon() override {
        if (finished_)
            return failed_ ? "" : holds();
        if (!placed_) {
            FdOutput::abandon();
            DeleteFileW(temp_.c_str());  // only ever this run's own temporary file
            return name_ + (existed_ ? " was left as it was" : " was not created") +
                   ": no frame was written";
        }
        // Whatever came after the last whole frame goes, the unfinished frame included.
        bool cut = false;
        DWORD cut_error = ERROR_INVALID_HANDLE;
        if (fd_ >= 0) {
            HANDLE handle = (HANDLE)_get_osfhandle(fd_);
            LARGE_INTEGER at;
            at.QuadPart = (LONGLONG)committed_;
            cut = SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
            cut_error = GetLastError();
        }
        FdOutput::abandon();
        if (!cut)
            return name_ + " may end inside a frame: it could not be cut back (" +
                   win32_error_text(cut_error) + ")";
        return holds();
    }

  private:
    std::string holds() const {
        return name_ + " holds the stream header and " + count_text(commits_, "whole frame");
    }

    bool place() {
        // Checked again at this moment: the name may have come to lead elsewhere since it
        // was opened.
        const std::string other = guarded_as(this, key_of_entry(narrow(target_)));
        if (!other.empty()) {
            error_ = name_ + " is " + other + "; it would be overwritten";
            failed_ = true;
            return false;
        }
        // Write-through: the rename is on the disk when the call returns, as the frame is.
        if (!MoveFileExW(temp_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error_ = "cannot put " + name_ + " in place: " + win32_error_text(GetLastError());
            failed_ = true;
            return false;
        }
        placed_ = true;
        // The file it replaced is gone: only the file itself is guarded from now on.
        unguard_files(this);
        guard_file(this, key_of_descriptor(fd_), what_);
        return true;
    }

    std::wstring temp_, target_;
    std::string name_, what_;
    bool existed_;
    bool placed_ = false;
};

std::wstring unique_suffix() {
    static unsigned counter = 0;
    unsigned long long seed =
        (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() ^
        ((unsigned long long)GetCurrentProcessId() << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
    const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    for (int i = 0; i < 8; ++i, seed /= 36)
        suffix += letters[seed % 36];
    return suffix;
}

std::string error_text(DWORD code) { return win32_error_text(code); }

// A name Windows gives to a device is refused before it is opened: opening the console for
// reading waits for the keyboard, opening a port raises its lines, and a console handle
// opened for writing only is a character device on which GetConsoleMode fails, so the check
// on the handle alone would let the video through to the screen. NUL is the one device an
// output may be (it discards, as /dev/null does); an input from it would hold nothing.
std::string reserved_note(const DeviceName &device) {
    return device.reserved ? " (Windows keeps the name for " + device_text(device) + ")" : "";
}

// "it is the serial port COM1", or for "com1.y4m" what Windows makes of the name.
std::string what_it_is(const DeviceName &device) {
    return (device.reserved ? "Windows keeps the name for " : "it is ") + device_text(device);
}

bool refuse_input_device(const std::string &path, std::string &error) {
    const DeviceName device = windows_device(path);
    const std::string name = input_name(path);
    switch (device.kind) {
    case DeviceKind::NONE:
        return false;
    case DeviceKind::CONSOLE:
        error = "will not read video from the console " + name + reserved_note(device) +
                "; pipe a stream in, or give a file";
        break;
    case DeviceKind::NUL:
        error = "cannot read " + name + ": " + what_it_is(device) +
                ", which holds no video; give a file, or pipe a stream in";
        break;
    default:
        error = "will not read video from " + name + ": " + what_it_is(device) +
                ", a device, not a file";
        break;
    }
    return true;
}

bool refuse_output_device(const DeviceName &device, const std::string &name, std::string &error) {
    if (device.kind == DeviceKind::NONE || device.kind == DeviceKind::NUL)
        return false;
    if (device.kind == DeviceKind::CONSOLE)
        error = "will not write binary data to the console " + name + reserved_note(device) +
                "; redirect it to a file or a pipe";
    else
        error = "will not write video to " + name + ": " + what_it_is(device) +
                ", a device, not a file; name a file, or NUL to discard the video";
    return true;
}

// A character device found only once open (a name of the device namespace the rules above
// do not know): nothing but NUL takes the video.
std::string device_refusal(const std::string &name) {
    return "will not write video to " + name + ": it is a device, not a file; name a file, or NUL "
           "to discard the video";
}

bool refuse_console(int fd, const std::string &name, std::string &error) {
    if (!is_console(fd))
        return false;
    error = "will not write binary data to the console " + name +
            "; redirect it to a file or a pipe";
    return true;
}

// A handle of ours as a C runtime descriptor, which the byte streams read and write; never
// 0, 1 or 2 (descriptors.h).
int descriptor_of(HANDLE handle, int flags) {
    int fd = _open_osfhandle((intptr_t)handle, flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return fd;
    }
    return above_standard_streams(fd);
}
}  // namespace

std::string input_name(const std::string &path) {
    return path == "-" ? "standard input" : escaped_name(path);
}

std::string output_name(const std::string &path) {
    return path == "-" ? "standard output" : escaped_name(path);
}

std::unique_ptr<FdInput> open_input(const std::string &path, std::string &error) {
    if (path == "-") {
        if (!standard_stream_open(0)) {
            error = "cannot read standard input: it is closed";
            return nullptr;
        }
        if (is_console(0)) {
            error = "will not read video from the console on standard input; pipe a stream "
                    "in, or give a file";
            return nullptr;
        }
        _setmode(0, _O_BINARY);
        return std::make_unique<FileInput>(0, false, "the file on standard input");
    }
    if (refuse_input_device(path, error))
        return nullptr;
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot read " + input_name(path) + ": it is a directory";
        return nullptr;
    }
    // Others may go on reading it and writing it (a file still growing), but no one, this
    // run's outputs and previews included, may delete it or rename another file over it
    // while it is read: the system itself keeps the input from being destroyed.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot open " + input_name(path) + ": " + error_text(GetLastError());
        return nullptr;
    }
    // A device the name did not give away (the console under another name) is no file
    // either; nothing has been read from it yet.
    if (GetFileType(handle) == FILE_TYPE_CHAR) {
        DWORD mode;
        error = GetConsoleMode(handle, &mode)
                    ? "will not read video from the console " + input_name(path) +
                          "; pipe a stream in, or give a file"
                    : "will not read video from " + input_name(path) + ": it is a device, not a file";
        CloseHandle(handle);
        return nullptr;
    }
    int fd = descriptor_of(handle, _O_RDONLY);
    if (fd < 0) {
        error = "cannot open " + input_name(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileInput>(fd, true, "the input file");
}

std::unique_ptr<OutputStream> open_output(const std::string &path, std::string &error) {
    if (path != "-")
        return open_file_output(path, error);
    if (!standard_stream_open(1)) {
        error = "cannot write standard output: it is closed";
        return nullptr;
    }
    if (refuse_console(1, "on standard output", error))
        return nullptr;
    _setmode(1, _O_BINARY);
    return std::make_unique<FdOutput>(1, false);
}

std::unique_ptr<OutputStream> open_file_output(const std::string &path, std::string &error,
                                               const std::string &what) {
    const std::string name = what + escaped_name(path);
    const std::wstring wide = widen(path);
    const DeviceName device = windows_device(path);
    if (refuse_output_device(device, name, error))
        return nullptr;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot write " + name + ": it is a directory";
        return nullptr;
    }
    // NUL and named pipes are written directly, and never replaced; any other character
    // device (one the name did not give away) is refused.
    HANDLE probe = (HANDLE)open_for_query(wide);
    if (probe != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(probe);
        CloseHandle(probe);
        if (type == FILE_TYPE_CHAR && device.kind != DeviceKind::NUL) {
            error = device_refusal(name);
            return nullptr;
        }
        if (type != FILE_TYPE_DISK) {
            HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                error = "cannot open " + name + ": " + error_text(GetLastError());
                return nullptr;
            }
            int fd = descriptor_of(handle, _O_WRONLY);
            if (fd < 0) {
                error = "cannot open " + name + ": " + std::strerror(errno);
                return nullptr;
            }
            if (refuse_console(fd, name, error)) {
                _close(fd);
                return nullptr;
            }
            return std::make_unique<FdOutput>(fd, true);
        }
    }

    std::wstring folder, base;
    split_wide_path(wide, folder, base);
    if (base.empty() || base == L"." || base == L"..") {
        error = "cannot create " + name + ": it names a directory";
        return nullptr;
    }
    std::wstring temp;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD failure = ERROR_SUCCESS;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temp = join_path(folder, L"." + base.substr(0, 200) + L".vantrel-" + unique_suffix());
        // Shared for deletion: the rename that puts it in place happens while it is open.
        handle = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        failure = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (failure != ERROR_SUCCESS && failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot create " + name + ": " + error_text(failure);
        return nullptr;
    }
    int fd = descriptor_of(handle, _O_WRONLY);
    if (fd < 0) {
        DeleteFileW(temp.c_str());
        error = "cannot create " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileOutput>(fd, temp, wide, name, exists,
                                        what.empty() ? "the output file" : what + "file");
}

// Refuses, before anything is written, a name no file can be made under: a directory, a
// missing folder, a name longer than the file system takes, a folder the run may not write.
bool check_output_name(const std::string &path, const std::string &what, std::string &error) {
    const std::string name = what + escaped_name(path);
    const std::wstring wide = widen(path);
    const DeviceName device = windows_device(path);
    if (refuse_output_device(device, name, error))
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot write " + name + ": it is a directory";
        return false;
    }
    HANDLE probe = (HANDLE)open_for_query(wide);
    if (probe != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(probe);
        CloseHandle(probe);
        if (type == FILE_TYPE_CHAR && device.kind != DeviceKind::NUL) {
            error = device_refusal(name);
            return false;
        }
        if (type != FILE_TYPE_DISK)
            return true;  // NUL or a pipe, written as it is
    }
    std::wstring folder, base;
    split_wide_path(wide, folder, base);
    if (base.empty() || base == L"." || base == L"..") {
        error = "cannot create " + name + ": it names a directory";
        return false;
    }
    const DWORD folder_attributes = GetFileAttributesW(folder.c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES) {
        error = "cannot create " + name + ": " + error_text(GetLastError());
        return false;
    }
    if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot create " + name + ": " + write_error_text(ENOTDIR);
        return false;
    }
    // NTFS, FAT and exFAT all take names of at most 255 UTF-16 units.
    if (base.size() > 255) {
        error = "cannot create " + name + ": the name is " + std::to_string(base.size()) +
                " characters long, and its folder takes names of at most 255";
        return false;
    }
    // Whether a file can be made there: a trial one, gone again when its handle closes.
    const std::wstring trial = join_path(folder, L".vantrel-check-" + unique_suffix());
    HANDLE handle = CreateFileW(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT)
            error = std::string(attributes != INVALID_FILE_ATTRIBUTES ? "cannot replace " : "cannot create ") +
                    name + ": its folder " + escaped_name(narrow(folder)) + " is not writable (" +
                    error_text(code) + ")" +
                    (attributes != INVALID_FILE_ATTRIBUTES
                         ? ", and the new file is made there before it takes the old one's place: "
                           "make the folder writable, or write to another folder"
                         : "");
        else
            error = "cannot create " + name + ": " + error_text(code);
        return false;
    }
    CloseHandle(handle);
    return true;
}

bool make_directory(const std::string &path, std::string &error) {
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
        error = escaped_name(path) + " exists and is not a directory";
        return false;
    }
    if (!CreateDirectoryW(wide.c_str(), nullptr)) {
        error = "cannot create the directory " + escaped_name(path) + ": " + error_text(GetLastError());
        return false;
    }
    return true;
}

}  // namespace cli
