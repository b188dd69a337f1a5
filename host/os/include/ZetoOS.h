#pragma once
// The host's file-system layer. Every call names the encoding of its path
// texts as its last argument; paths are handed to the kernel as bytes, so only
// UTF-8 (spelled "UTF-8" or "UTF8", any case) is accepted. Any other encoding
// fails with EINVAL. A failed call returns non-zero (scandir: negative) and
// sets errno.

#include <dirent.h>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace ZETO_OS {

int unlink(const char* path, const char* encoding);
// `flags` is reserved (callers pass -1); an existing target is replaced.
int rename(const char* oldPath, const char* newPath, int flags, const char* encoding);
// Lists `dir` into a malloc'ed array of malloc'ed entries (the caller frees
// each entry and the array with free). `filter` keeps an entry when it
// returns non-zero; `compare` may be null (directory order).
int scandir(const char* dir, struct dirent*** entries, int (*filter)(const struct dirent*),
            int (*compare)(const struct dirent**, const struct dirent**), const char* encoding);
int stat(const char* path, struct stat* status, const char* encoding);
int mkdir(const char* path, mode_t mode, const char* encoding);
int rmdir(const char* path, const char* encoding);
// fopen(3) with the path in `encoding`; null (errno set) on failure.
FILE* fopen(const char* path, const char* mode, const char* encoding);
// The working directory into `buffer` of `size` bytes; null on failure.
char* getcwd(char* buffer, size_t size, const char* encoding);
int chdir(const char* dir, const char* encoding);
// The absolute path without links into `resolved` (PATH_MAX bytes); null on
// failure.
char* realpath(const char* path, char* resolved, const char* encoding);
DIR* opendir(const char* dir, const char* encoding);
// Reads the next entry into `entry`; *result is null at the end. 0 on success.
int readdir_r(DIR* dir, struct dirent* entry, struct dirent** result);
int closedir(DIR* dir);
int access(const char* path, int mode, const char* encoding);
// Size in bytes of a file; -1 (errno set) when it cannot be examined.
long long filesize(const char* path, const char* encoding);

// One entry of a folder listing with the kind its stat reports.
struct DirEntry {
  std::string name;
  bool isDir;
  bool isFile;  // a regular file
};
// The entries of `dir` in directory order, without "." and "..", each with
// its kind (entries that cannot be stat'ed are left out). False when the
// folder cannot be opened.
bool ListDir(const std::string& dir, std::vector<DirEntry>& entries);

}  // namespace ZETO_OS
