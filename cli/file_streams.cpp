/*
 * Opens the tool's input and output streams, either a named file or "-" for the process's own
 * standard input or output, and creates output directories. On failure each function leaves a
 * readable reason in `error` and returns nullptr or false. Opening an output also refuses a path
 * that names the very file given as input.
 */
#include "file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
// Where the platform has no O_BINARY it is 0, so it can be or'd into the open flags below with no
// effect.
#define O_BINARY 0
#endif

namespace cli {

std::string input_name(const std::string &path) { return path == "-" ? "standard input" : path; }

std::string output_name(const std::string &path) { return path == "-" ? "standard output" : path; }

std::unique_ptr<InputStream> open_input(const std::string &path, std::string &error) {
    if (path == "-") {
#if defined(_WIN32)
        _setmode(0, O_BINARY);
#endif
        // Descriptor 0 is handed over with false, unlike the files this function opens itself,
        // which pass true.
        return std::make_unique<FdInput>(0, false);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_BINARY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    // Opening a directory read-only can succeed, so it is caught here. If fstat itself fails, the
    // check is skipped and the descriptor is used as it is.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = "cannot read " + path + ": it is a directory";
        return nullptr;
    }
    return std::make_unique<FdInput>(fd, true);
}

std::unique_ptr<OutputStream> open_output(const std::string &path, const std::string &input_path,
                                          std::string &error) {
    if (path == "-") {
#if defined(_WIN32)
        _setmode(1, O_BINARY);
#endif
        return std::make_unique<FdOutput>(1, false);
    }
#if !defined(_WIN32)
    // Truncating the input before it is read would lose it.
    struct stat in_info, out_info;
    // The same device and inode means the same file, even under another spelling of the path or
    // through a link. A missing output makes stat fail and skips the check, and only a regular
    // output file is refused.
    if (input_path != "-" && stat(input_path.c_str(), &in_info) == 0 &&
        stat(path.c_str(), &out_info) == 0 && in_info.st_dev == out_info.st_dev &&
        in_info.st_ino == out_info.st_ino && S_ISREG(out_info.st_mode)) {
        error = "the output " + path + " is the input file; it would be overwritten";
        return nullptr;
    }
#else
    (void)input_path;
#endif
    // O_TRUNC empties an existing file before anything is written, which is why the check above
    // must come first.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0666);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FdOutput>(fd, true);
}

bool make_directory(const std::string &path, std::string &error) {
    struct stat info;
    // An existing directory counts as success; anything else already at the path is an error
    // rather than being replaced.
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        error = path + " exists and is not a directory";
        return false;
    }
#if defined(_WIN32)
    int made = _mkdir(path.c_str());
#else
    int made = mkdir(path.c_str(), 0777);
#endif
    if (made != 0) {
        error = "cannot create the directory " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace cli
