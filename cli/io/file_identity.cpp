#include "cli/io/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace cli {

namespace {

// The files this run reads or writes, by identity. An output is put in place by renaming
// over whatever its name leads to at that moment; this list keeps that from ever being the
// input or another output of the same run, however the names came to meet (a link made
// during the run, or one that led nowhere when the run started).
class GuardedFiles {
  public:
    struct Entry {
        const void *owner;
        FileKey key;
        std::string what;  // "the output file", for messages
    };
    void add(const void *owner, const FileKey &key, const std::string &what) {
        if (!key.known)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({owner, key, what});
    }
    void remove(const void *owner) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = entries_.size(); i-- > 0;)
            if (entries_[i].owner == owner)
                entries_.erase(entries_.begin() + (long)i);
    }
    // What `key` is among the other owners' files, or "".
    std::string find(const void *except, const FileKey &key) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry &entry : entries_)
            if (entry.owner != except && same_file(entry.key, key))
                return entry.what;
        return "";
    }

  private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

GuardedFiles &guarded_files() {
    static GuardedFiles files;
    return files;
}

#if !defined(_WIN32)  // the Windows side is io/win/file_identity_win.cpp
// Where a chain of symbolic links ends: the name a file written through `path` would get.
std::string link_end(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::vector<char> text(4096);
        ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n <= 0 || (size_t)n == text.size())
            return path;
        std::string to(text.data(), (size_t)n);
        if (to[0] != '/') {
            std::string folder, base;
            split_path(path, folder, base);
            to = folder + "/" + to;
        }
        path = to;
    }
    return path;
}
#endif

}  // namespace

#if !defined(_WIN32)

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

// A file's identity from its status: known for regular files, which are all a run reads or
// writes by name, and for pipes, which /dev/stdout and the like reach by name.
static FileKey key_of_status(const struct stat &info) {
    FileKey key;
    if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) {
        key.known = true;
        key.pipe = S_ISFIFO(info.st_mode);
        key.device = (unsigned long long)info.st_dev;
        key.inode = (unsigned long long)info.st_ino;
    }
    return key;
}

FileKey key_of_entry(const std::string &path) {
    FileKey key;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0)
        return key_of_status(info);
    if (errno != ENOENT)
        return key;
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

FileKey key_of_path(const std::string &path) {
    FileKey key;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0)
        return key_of_status(info);
    if (errno != ENOENT)
        return key;
    // A link to a missing file stands for the file it would create.
    if (lstat(path.c_str(), &info) == 0)
        return S_ISLNK(info.st_mode) ? key_of_entry(link_end(path)) : key;
    return key_of_entry(path);
}

FileKey key_of_descriptor(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 ? key_of_status(info) : FileKey();
}

bool same_file(const FileKey &a, const FileKey &b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

#endif  // !_WIN32

void guard_file(const void *owner, const FileKey &key, const std::string &what) {
    guarded_files().add(owner, key, what);
}

void unguard_files(const void *owner) { guarded_files().remove(owner); }

std::string guarded_as(const void *except, const FileKey &key) {
    return guarded_files().find(except, key);
}

}  // namespace cli
