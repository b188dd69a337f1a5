#pragma once
// Text file streams of UTF-8 files: an input stream skips the byte-order
// mark a file may begin with, so the first line reads like any other; an
// output stream creates its file with the permission bits it is given (less
// the process's umask).

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <ios>
#include <string>

class UTF8_ifstream : public std::ifstream {
 public:
  // `perm` is the permission of a file created by the stream; an input
  // stream creates none.
  explicit UTF8_ifstream(const char* path, std::ios_base::openmode mode = std::ios_base::in, int perm = 438)
      : std::ifstream(path, mode) {
    (void)perm;
    SkipByteOrderMark();
  }
  explicit UTF8_ifstream(const std::string& path, std::ios_base::openmode mode = std::ios_base::in, int perm = 438)
      : UTF8_ifstream(path.c_str(), mode, perm) {}

 private:
  void SkipByteOrderMark() {
    if (!is_open()) return;
    static const char kMark[3] = {'\xEF', '\xBB', '\xBF'};
    for (int i = 0; i < 3; ++i) {
      if (peek() != static_cast<unsigned char>(kMark[i])) {
        // Not a mark: read from the start.
        clear();
        seekg(0);
        return;
      }
      get();
    }
  }
};

class UTF8_ofstream : public std::ofstream {
 public:
  explicit UTF8_ofstream(const char* path, std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc,
                         int perm = 438) {
    // The file is made with `perm` first; the stream then opens it as asked.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | ((mode & std::ios_base::trunc) ? O_TRUNC : 0);
    const int fd = path != nullptr ? ::open(path, flags, static_cast<mode_t>(perm)) : -1;
    if (fd < 0) {
      setstate(std::ios_base::failbit);
      return;
    }
    ::close(fd);
    open(path, mode | std::ios_base::out);
  }
  explicit UTF8_ofstream(const std::string& path,
                         std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc, int perm = 438)
      : UTF8_ofstream(path.c_str(), mode, perm) {}
};
