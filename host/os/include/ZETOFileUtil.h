#pragma once
// Kinds of paths and folder listings, on the host's file-system layer (UTF-8
// paths only, as ZetoOS.h).

#include <list>
#include <string>

class ZETOFileUtil {
 public:
  enum { PATH_NONE = 0, PATH_DIR = 1, PATH_FILE = 2, PATH_OTHER = 3 };
  struct FileEntry {
    std::string path;  // folder + "/" + name
    std::string name;
    bool isDir = false;
  };

  // PATH_NONE when the path cannot be examined, PATH_DIR, PATH_FILE (a
  // regular file) or PATH_OTHER.
  static int isDir(const std::string& path, const char* encoding);
  // Replaces `entries` by the folder's entries without "." and ".." (entries
  // that cannot be examined are left out). order 0: directory order, else by
  // name; option 0: all entries, 1: files only, 2: folders only. 0 on
  // success, else the errno of the failure (ENOENT, ENOTDIR, EACCES, EINVAL).
  static int getFileList(const std::string& dir, std::list<FileEntry>& entries, int order, int option,
                         const char* encoding);
};
