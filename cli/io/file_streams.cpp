#include "cli/io/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/command/message_text.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace cli {

namespace {

// A regular file written under a temporary name beside it, put in place by the first
// commit (or by finish), and cut back to its last commit when the stream is abandoned.
class FileOutput : public FdOutput {
  public:
    FileOutput(int fd, std::string temp, std::string target, std::string name, bool existed)
        : FdOutput(fd, true), temp_(std::move(temp)), target_(std::move(target)),
          name_(std::move(name)), existed_(existed) {}
    ~FileOutput() override { abandon(); }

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
            ::unlink(temp_.c_str());
            return name_ + (existed_ ? " was left as it was" : " was not created") +
                   ": no frame was written";
        }
        // Whatever came after the last whole frame goes, the unfinished frame included.
        bool cut = fd_ >= 0 && ::ftruncate(fd_, (off_t)committed_) == 0;
        int cut_errno = errno;
        FdOutput::abandon();
        if (!cut)
            return name_ + " may end inside a frame: it could not be cut back (" +
                   std::strerror(cut_errno) + ")";
        return holds();
    }

  private:
    std::string holds() const {
        return name_ + " holds the stream header and " + count_text(commits_, "whole frame");
    }

    bool place() {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            error_ = "cannot put " + name_ + " in place: " + std::strerror(errno);
            failed_ = true;
            return false;
        }
        placed_ = true;
        return true;
    }

    std::string temp_, target_, name_;
    bool existed_;
    bool placed_ = false;
};

// The folder and the last component of a path ("." for a bare name).
void split_path(const std::string &path, std::string &folder, std::string &base) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        base = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

// A name no other run picks: the process and a counter, mixed with the clock.
std::string unique_suffix() {
    static unsigned counter = 0;
    unsigned long long seed =
        (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() ^
        ((unsigned long long)getpid() << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i, seed /= 36)
        suffix += letters[seed % 36];
    return suffix;
}

bool refuse_terminal(int fd, const std::string &name, std::string &error) {
    if (!isatty(fd))
        return false;
    error = "will not write binary data to the terminal " + name +
            "; redirect it to a file or a pipe";
    return true;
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
#if defined(_WIN32)
        _setmode(0, O_BINARY);
#endif
        return std::make_unique<FdInput>(0, false);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_BINARY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + input_name(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = "cannot read " + input_name(path) + ": it is a directory";
        return nullptr;
    }
    return std::make_unique<FdInput>(fd, true);
}

std::unique_ptr<OutputStream> open_output(const std::string &path, std::string &error) {
    if (path != "-")
        return open_file_output(path, error);
    if (refuse_terminal(1, "on standard output", error))
        return nullptr;
#if defined(_WIN32)
    _setmode(1, O_BINARY);
#endif
    return std::make_unique<FdOutput>(1, false);
}

std::unique_ptr<OutputStream> open_file_output(const std::string &path, std::string &error,
                                               const std::string &what) {
    const std::string name = what + escaped_name(path);
    struct stat info;
    bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error = "cannot write " + name + ": it is a directory";
        return nullptr;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        int fd = ::open(path.c_str(), O_WRONLY | O_BINARY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open " + name + ": " + std::strerror(errno);
            return nullptr;
        }
        if (refuse_terminal(fd, name, error)) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<FdOutput>(fd, true);
    }

    // The file itself is replaced, not a symbolic link that leads to it.
    std::string target = path;
#if !defined(_WIN32)
    if (exists) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        error = "cannot create " + name + ": it is a symbolic link to a missing file";
        return nullptr;
    }
#endif
    std::string folder, base;
    split_path(target, folder, base);
    if (base.empty() || base == "." || base == "..") {
        error = "cannot create " + name + ": it names a directory";
        return nullptr;
    }
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = folder + "/." + base.substr(0, 200) + ".vantrel-" + unique_suffix();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_NOCTTY | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = "cannot create " + name + ": " + std::strerror(errno);
        return nullptr;
    }
#if !defined(_WIN32)
    if (exists) {
        // The replacement keeps the owner (where allowed) and the permissions.
        if (info.st_uid != geteuid() || info.st_gid != getegid())
            (void)!fchown(fd, info.st_uid, info.st_gid);
        (void)!fchmod(fd, info.st_mode & 07777);
    }
#endif
    return std::make_unique<FileOutput>(fd, temp, target, name, exists);
}

FileKey key_of_path(const std::string &path) {
    FileKey key;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) {
            key.known = true;
            key.device = (unsigned long long)info.st_dev;
            key.inode = (unsigned long long)info.st_ino;
        }
        return key;
    }
    if (errno != ENOENT)
        return key;
#if !defined(_WIN32)
    if (lstat(path.c_str(), &info) == 0)
        return key;  // a link to a missing file
#endif
    std::string folder, base;
    split_path(path, folder, base);
    if (base.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return key;
    key.known = true;
    key.device = (unsigned long long)info.st_dev;
    key.inode = (unsigned long long)info.st_ino;
    key.name = base;
    return key;
}

FileKey key_of_descriptor(int fd) {
    FileKey key;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        key.known = true;
        key.device = (unsigned long long)info.st_dev;
        key.inode = (unsigned long long)info.st_ino;
    }
    return key;
}

bool same_file(const FileKey &a, const FileKey &b) {
#if defined(_WIN32)
    return false;  // no inode numbers to go by
#else
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.name == b.name;
#endif
}

bool make_directory(const std::string &path, std::string &error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        error = escaped_name(path) + " exists and is not a directory";
        return false;
    }
#if defined(_WIN32)
    int made = _mkdir(path.c_str());
#else
    int made = mkdir(path.c_str(), 0777);
#endif
    if (made != 0) {
        error = "cannot create the directory " + escaped_name(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace cli
