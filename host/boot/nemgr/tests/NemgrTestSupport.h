#pragma once
// Shared by the NE-manager process tests: every file below a log folder as one text.

#include <dirent.h>

#include <string>

#include "TestSupport.h"

inline void ReadAll(const std::string& dir, std::string& out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (e->d_type == DT_DIR)
      ReadAll(dir + "/" + n, out);
    else
      out += tolva_test::ReadFile(dir + "/" + n);
  }
  closedir(d);
}
