#pragma once
// Text file streams of UTF-8 files: an input stream skips the byte-order
// mark a file may begin with, so the first line reads like any other.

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
