#include "ZETOFileUtil.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "ZetoOS.h"

int ZETOFileUtil::isDir(const std::string& path, const char* encoding) {
  struct stat st;
  if (ZETO_OS::stat(path.c_str(), &st, encoding) != 0) return PATH_NONE;
  if (S_ISDIR(st.st_mode)) return PATH_DIR;
  if (S_ISREG(st.st_mode)) return PATH_FILE;
  return PATH_OTHER;
}

int ZETOFileUtil::getFileList(const std::string& dir, std::list<FileEntry>& entries, int order, int option,
                              const char* encoding) {
  entries.clear();
  errno = 0;
  if (ZETO_OS::access(dir.c_str(), 0, encoding) != 0) return errno != 0 ? errno : ENOENT;
  std::vector<ZETO_OS::DirEntry> list;
  if (!ZETO_OS::ListDir(dir, list)) return errno != 0 ? errno : ENOTDIR;
  if (order != 0) {
    std::sort(list.begin(), list.end(),
              [](const ZETO_OS::DirEntry& a, const ZETO_OS::DirEntry& b) { return a.name < b.name; });
  }
  const std::string base = !dir.empty() && dir.back() == '/' ? dir : dir + "/";
  for (const ZETO_OS::DirEntry& e : list) {
    if ((option == 1 && e.isDir) || (option == 2 && !e.isDir)) continue;
    FileEntry f;
    f.path = base + e.name;
    f.name = e.name;
    f.isDir = e.isDir;
    entries.push_back(f);
  }
  return 0;
}
