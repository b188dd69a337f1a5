#pragma once
// HFS: the host's file service. The same calls as ZETO_OS, with file streams;
// every call names the encoding of its path (UTF-8 only, see ZetoOS.h). The
// calls return 0 or, on failure, a non-zero code: the errno of the failure
// (EINVAL for another encoding). A stream opened with another encoding is
// left closed with its failbit set.

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <ios>

namespace HFS {

// Start and end of the service for a process; the configuration may be null.
int init(const char* config);
void finish();

class fstream : public std::fstream {
 public:
  fstream() = default;
  fstream(const char* path, std::ios_base::openmode mode, const char* encoding) { open(path, mode, encoding); }
  void open(const char* path, std::ios_base::openmode mode, const char* encoding);
};

class ifstream : public std::ifstream {
 public:
  ifstream() = default;
  ifstream(const char* path, std::ios_base::openmode mode, const char* encoding) { open(path, mode, encoding); }
  void open(const char* path, std::ios_base::openmode mode, const char* encoding);
};

int stat(const char* path, struct stat* status, const char* encoding);
int unlink(const char* path, const char* encoding);
// access(2) modes (F_OK, R_OK, ...).
int access(const char* path, int mode, const char* encoding);
// The folder opened for reading; null (errno set) when it cannot be.
DIR* opendir(const char* dir, const char* encoding);
int closedir(DIR* dir);
// Makes the folder and every missing parent with `mode`; 0 when the folder
// is there afterwards.
int mkdir_all(const char* path, mode_t mode, const char* encoding);

}  // namespace HFS
