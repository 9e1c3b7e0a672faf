// What makes two names the same file, and the files a run must not replace while it runs.
#pragma once

#include <string>

namespace cli {

// What decides whether two names mean the same regular file or pipe: its device and inode,
// or, for a file that does not exist yet, its folder's and its own name (through symbolic
// links that lead to it). A pipe has an identity too, so that a name such as /dev/stdout
// is known for the pipe it opens. Devices and unknown files match nothing.
struct FileKey {
    bool known = false;
    bool pipe = false;  // a pipe or FIFO: what is written to it cannot be taken back
    unsigned long long device = 0, inode = 0;
    std::string name;  // the last component when the file does not exist yet
};
FileKey key_of_path(const std::string &path);
FileKey key_of_descriptor(int fd);
bool same_file(const FileKey &a, const FileKey &b);

// The directory entry a rename to `path` replaces: the file itself, not where a symbolic
// link leads (a link is replaced, its target left alone), or the name in its folder when
// nothing is there yet.
FileKey key_of_entry(const std::string &path);

// The folder and the last component of a path ("." for a bare name).
void split_path(const std::string &path, std::string &folder, std::string &base);

// The files the run reads or writes, each under its owner (an open stream) and a word for
// messages ("the output file"). An output is never put in place over another owner's file.
void guard_file(const void *owner, const FileKey &key, const std::string &what);
void unguard_files(const void *owner);
// What `key` is among the files of owners other than `except`, or "".
std::string guarded_as(const void *except, const FileKey &key);

}  // namespace cli
