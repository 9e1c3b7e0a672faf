#include "cli/io/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "cli/command/message_text.h"
#include "cli/io/descriptors.h"
#include "cli/io/file_identity.h"
#include "cli/io/interrupt.h"

#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace cli {

namespace {

// An input file whose identity the run's outputs must not replace. A regular file that ends
// before the size it had when the run began was cut short while it was read: that end is a
// failure of the input, not the end of the stream.
class FileInput : public FdInput {
  public:
    FileInput(int fd, bool owned, const std::string &what) : FdInput(fd, owned) {
        guard_file(this, key_of_descriptor(fd), what);
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            size_at_start_ = (long long)info.st_size;
    }
    ~FileInput() override { unguard_files(this); }

    long read_some(void *data, size_t bytes) override {
        const long got = FdInput::read_some(data, bytes);
        return got == 0 && shrank() ? -1 : got;
    }

    long long skip(uint64_t bytes) override {
        const long long moved = FdInput::skip(bytes);
        // Short only at the file's end, where the read that follows tells the shrinking.
        return moved >= 0 && (uint64_t)moved < bytes && shrank() ? -1 : moved;
    }

  private:
    bool shrank() {
        if (size_at_start_ < 0)
            return false;
        const long long end = (long long)lseek(fd(), 0, SEEK_CUR);
        struct stat info;
        if (end < 0 || end >= size_at_start_ || fstat(fd(), &info) != 0)
            return false;
        error_ = "the file shrank while it was read: it had " + std::to_string(size_at_start_) +
                 " bytes when the run began, " + std::to_string((long long)info.st_size) + " now";
        return true;
    }

    long long size_at_start_ = -1;  // of a regular file
};

// Standard output, a pipe or a device, written as it is. What went into a pipe or a device
// cannot be taken back, and the note says where it ends. A regular file on standard output
// (`> out.y4m`) is cut back to its last whole frame, as a named output file is.
class StreamOutput : public FdOutput {
  public:
    StreamOutput(int fd, bool owned, std::string name)
        : FdOutput(fd, owned), name_(std::move(name)) {
        struct stat info;
        if (fstat(fd, &info) != 0)
            return;
        kind_ = S_ISFIFO(info.st_mode)   ? "a pipe"
                : S_ISSOCK(info.st_mode) ? "a socket"
                                         : "a device";
        if (!S_ISREG(info.st_mode))
            return;
        // Appended (`>>`), the stream starts at the file's end, wherever the offset is.
        const int flags = fcntl(fd, F_GETFL);
        start_ = flags >= 0 && (flags & O_APPEND) ? (long long)info.st_size
                                                  : (long long)lseek(fd, 0, SEEK_CUR);
    }

    bool write_all(const void *data, size_t bytes) override {
        if (header_bytes_ == 0)
            header_bytes_ = bytes;  // the stream header is written first, in one piece
        return FdOutput::write_all(data, bytes);
    }

    std::string abandon() override {
        if (finished_)
            return "";
        const std::string note = start_ >= 0 ? cut_back() : ends_inside();
        FdOutput::abandon();
        return note;
    }

  private:
    std::string whole_frames() const {
        return "the stream header and " + count_text(commits_, "whole frame");
    }

    // What a pipe or a device got: a note only where it ends inside a frame.
    std::string ends_inside() const {
        if (flushed_ == committed_)
            return "";
        const bool in_header = commits_ == 0 && flushed_ < header_bytes_;
        return name_ + " ends inside " +
               (in_header ? std::string("the stream header") : "a frame, after " + whole_frames()) +
               ": what went into " + kind_ + " cannot be taken back";
    }

    // Drops what came after the last whole frame, where those bytes are the file's end:
    // anything another writer added after them is not the tool's to remove.
    std::string cut_back() {
        if (flushed_ == 0)
            return "";
        if (flushed_ > committed_) {
            const long long end = start_ + (long long)flushed_;
            const long long keep = start_ + (long long)committed_;
            struct stat info;
            if (fstat(fd_, &info) != 0 || (long long)info.st_size != end)
                return name_ + " may end inside a frame: bytes the tool did not write follow " +
                       "it in the file, so it was not cut back";
            if (::ftruncate(fd_, (off_t)keep) != 0)
                return name_ + " may end inside a frame: it could not be cut back (" +
                       std::strerror(errno) + ")";
            // Whatever writes to the descriptor next continues from the last whole frame.
            (void)lseek(fd_, (off_t)keep, SEEK_SET);
        }
        if (commits_ == 0)
            return name_ + " was cut back to where the stream began: no frame was written";
        return name_ + (start_ > 0 ? " ends with " : " holds ") + whole_frames();
    }

    std::string name_;
    const char *kind_ = "a device";
    long long start_ = -1;  // where the stream begins in a regular file; -1: not one
    size_t header_bytes_ = 0;
};

// ".NAME.vantrel-XXXXXXXX" in the folder of `target`.
std::string temp_name(const std::string &target);

// A regular file written unnamed (or under a temporary name beside it), put in place by the first
// commit (or by finish), and cut back to its last commit when the stream is abandoned.
class FileOutput : public FdOutput {
  public:
    FileOutput(int fd, std::string temp, std::string target, std::string name, bool existed,
               const std::string &what)
        : FdOutput(fd, true), temp_(std::move(temp)), target_(std::move(target)),
          name_(std::move(name)), what_(what), existed_(existed) {
        // The file being written, and what its name holds until it is put in place.
        guard_file(this, key_of_descriptor(fd), what_);
        guard_file(this, key_of_entry(target_), what_);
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
            if (!temp_.empty())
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
        // Checked again at this moment: the name may have come to lead elsewhere since it
        // was opened.
        const std::string other = guarded_as(this, key_of_entry(target_));
        if (!other.empty()) {
            error_ = name_ + " is " + other + "; it would be overwritten";
            failed_ = true;
            return false;
        }
        if (temp_.empty() && !link_unnamed()) {
            error_ = "cannot put " + name_ + " in place: " + std::strerror(errno);
            failed_ = true;
            return false;
        }
        if (!temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) {
            error_ = "cannot put " + name_ + " in place: " + std::strerror(errno);
            if (unnamed_)
                ::unlink(temp_.c_str());
            failed_ = true;
            return false;
        }
        temp_.clear();
        placed_ = true;
        // The file it replaced is gone: only the file itself is guarded from now on.
        unguard_files(this);
        guard_file(this, key_of_descriptor(fd_), what_);
        return true;
    }

    // Gives the unnamed file (O_TMPFILE) its name: the target's, when nothing is there; else
    // a temporary one beside it, for the rename that replaces the old file in one step (the
    // only moment a temporary name exists).
    bool link_unnamed() {
        unnamed_ = true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_.clear();
            return true;
        }
        if (errno != EEXIST)
            return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp_ = temp_name(target_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        temp_.clear();
        return false;
    }

    std::string temp_, target_, name_, what_;  // temp_ empty: the file has no name yet
    bool existed_;
    bool placed_ = false;
    bool unnamed_ = false;
};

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

std::string temp_name(const std::string &target) {
    std::string folder, base;
    split_path(target, folder, base);
    return folder + "/." + base.substr(0, 200) + ".vantrel-" + unique_suffix();
}

// False, with the reason, for what holds no stream: a block device (a disk or a partition,
// whose contents a mistyped name would destroy), a socket or a file of unknown kind.
// Regular files, pipes and character devices (/dev/null) are written.
bool writable_kind(const struct stat &info, const std::string &name, std::string &error) {
    if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
        return true;
    const char *kind = S_ISBLK(info.st_mode)    ? "a block device (a disk or a partition)"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                       : S_ISDIR(info.st_mode)  ? "a directory"
                                                : "a special file";
    error = "will not write to " + name + ": it is " + kind + ", not a file or a pipe";
    return false;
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
        if (!standard_stream_open(0)) {
            error = "cannot read standard input: it is closed";
            return nullptr;
        }
        if (isatty(0)) {
            error = "will not read video from the terminal on standard input; pipe a stream "
                    "in, or give a file";
            return nullptr;
        }
        return std::make_unique<FileInput>(0, false, "the file on standard input");
    }
    // A FIFO's open waits for its writer: a stop signal must end that wait.
    int fd = above_standard_streams(open_waking(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (fd < 0) {
        error = "cannot open " + input_name(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    if (isatty(fd)) {
        ::close(fd);
        error = "will not read video from the terminal " + input_name(path) +
                "; pipe a stream in, or give a file";
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = "cannot read " + input_name(path) + ": it is a directory";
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
    if (refuse_terminal(1, "on standard output", error))
        return nullptr;
    struct stat info;
    if (fstat(1, &info) == 0 && !writable_kind(info, "standard output", error))
        return nullptr;
    return std::make_unique<StreamOutput>(1, false, "standard output");
}

namespace {

// Where a file written to `path` goes, and whether a file can be made there: everything that
// can be known before a byte is written, so that a bad name is refused before any filtering.
struct OutputPlace {
    bool exists = false;
    bool special = false;     // a device or FIFO, written as it is
    struct stat info = {};    // of the existing file
    std::string target;       // the name the finished file takes
    std::string folder, base; // of the target
    std::string shown_folder; // the folder as the user spelt it, where it is the same one
};

bool plan_output(const std::string &path, const std::string &name, OutputPlace &place,
                 std::string &error) {
    place.exists = ::stat(path.c_str(), &place.info) == 0;
    if (place.exists && S_ISDIR(place.info.st_mode)) {
        error = "cannot write " + name + ": it is a directory";
        return false;
    }
    if (place.exists && !writable_kind(place.info, name, error))
        return false;
    if (place.exists && !S_ISREG(place.info.st_mode)) {
        place.special = true;
        return true;
    }
    // The file itself is replaced, not a symbolic link that leads to it.
    place.target = path;
    struct stat link;
    if (place.exists) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            place.target = real;
            std::free(real);
        }
    } else if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        error = "cannot create " + name + ": it is a symbolic link to a missing file";
        return false;
    }
    split_path(place.target, place.folder, place.base);
    place.shown_folder = place.folder;
    std::string ignored;
    if (place.exists && lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode))
        split_path(path, place.shown_folder, ignored);
    if (place.base.empty() || place.base == "." || place.base == "..") {
        error = "cannot create " + name + ": it names a directory";
        return false;
    }
    struct stat folder;
    if (::stat(place.folder.c_str(), &folder) != 0) {
        error = "cannot create " + name + ": " + std::strerror(errno);
        return false;
    }
    long longest = pathconf(place.folder.c_str(), _PC_NAME_MAX);
    if (longest > 0 && place.base.size() > (size_t)longest) {
        error = "cannot create " + name + ": the name is " + std::to_string(place.base.size()) +
                " bytes long, and its folder takes names of at most " + std::to_string(longest);
        return false;
    }
    return true;
}

// Why no file can be made in the folder, in the words of what to do about it.
std::string creation_error(const std::string &name, const OutputPlace &place, int error_number) {
    if (error_number != EACCES && error_number != EPERM && error_number != EROFS)
        return "cannot create " + name + ": " + std::strerror(error_number);
    std::string why = "its folder " + escaped_name(place.shown_folder) + " is not writable (" +
                      std::strerror(error_number) + ")";
    if (!place.exists)
        return "cannot create " + name + ": " + why;
    // The file itself may be writable: say why that is not enough.
    return "cannot replace " + name + ": " + why +
           ", and the new file is made there before it takes the old one's place: make the "
           "folder writable, or write to another folder";
}

}  // namespace

bool check_output_name(const std::string &path, const std::string &what, std::string &error) {
    OutputPlace place;
    const std::string name = what + escaped_name(path);
    if (!plan_output(path, name, place, error))
        return false;
    if (!place.special && faccessat(AT_FDCWD, place.folder.c_str(), W_OK, AT_EACCESS) != 0) {
        error = creation_error(name, place, errno);
        return false;
    }
    // In a sticky folder (/tmp) only a file's owner, the folder's or root may replace it.
    struct stat folder;
    if (place.exists && !place.special && geteuid() != 0 &&
        ::stat(place.folder.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
        place.info.st_uid != geteuid() && folder.st_uid != geteuid()) {
        error = "cannot replace " + name + ": it belongs to another user, and its folder " +
                escaped_name(place.shown_folder) + " lets only a file's owner replace it";
        return false;
    }
    return true;
}

std::unique_ptr<OutputStream> open_file_output(const std::string &path, std::string &error,
                                               const std::string &what) {
    const std::string name = what + escaped_name(path);
    OutputPlace place;
    if (!plan_output(path, name, place, error))
        return nullptr;
    if (place.special) {
        // A FIFO's open waits for its reader: a stop signal must end that wait.
        int fd = above_standard_streams(
            open_waking(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (fd < 0) {
            error = "cannot open " + name + ": " + std::strerror(errno);
            return nullptr;
        }
        if (refuse_terminal(fd, name, error)) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<StreamOutput>(fd, true, name);
    }
    std::string temp;
    int fd = -1;
#if defined(O_TMPFILE)
    // Unnamed until its first whole frame, so that nothing is left behind by any end of the
    // process, SIGKILL included. The name comes through /proc, which must be there.
    if (access("/proc/self/fd", X_OK) == 0)
        fd = ::open(place.folder.c_str(), O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666);
#endif
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = place.folder + "/." + place.base.substr(0, 200) + ".vantrel-" + unique_suffix();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    const bool made = fd >= 0;
    fd = above_standard_streams(fd);
    if (fd < 0) {
        int error_number = errno;
        if (made && !temp.empty())
            ::unlink(temp.c_str());  // made, but could not be moved off a standard stream
        error = creation_error(name, place, error_number);
        return nullptr;
    }
    if (place.exists) {
        // The replacement keeps the owner (where allowed) and the permissions.
        if (place.info.st_uid != geteuid() || place.info.st_gid != getegid())
            (void)!fchown(fd, place.info.st_uid, place.info.st_gid);
        (void)!fchmod(fd, place.info.st_mode & 07777);
    }
    return std::make_unique<FileOutput>(fd, temp, place.target, name, place.exists,
                                        what.empty() ? "the output file" : what + "file");
}

bool make_directory(const std::string &path, std::string &error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        error = escaped_name(path) + " exists and is not a directory";
        return false;
    }
    int made = mkdir(path.c_str(), 0777);
    if (made != 0) {
        error = "cannot create the directory " + escaped_name(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace cli
