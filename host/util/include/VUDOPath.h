#pragma once
// Paths of the installation and file-system helpers. Functions that return
// `unsigned long` give 0 on success.

#include <fstream>
#include <list>
#include <string>

#include "CProcID.h"

namespace VUDO_util {

// A file-name text a process may set for the configuration lookups that
// append it; empty unless set.
extern std::string g_strFileParam;

// The installation root (APP_ROOT) ending with "/"; empty when APP_ROOT is
// not set.
std::string GetZETORootPath();
// The folder of the running program, ending with "/".
unsigned long GetProcessPath(std::string& path);
// The resource folder of the installation: root + "etc/conf/locale/", ending
// with "/"; fails without APP_ROOT.
unsigned long GetResBasePath(std::string& path);
// The server configuration file, root + "etc/conf/ems.cfg" ("key = value"
// lines read with ZetoGetRegInt/ZetoGetRegString); fails without APP_ROOT.
unsigned long GetEmsCfgFile(std::string& path);
// The NE-manager configuration file, root + "etc/conf/nemgr.cfg"; fails
// without APP_ROOT.
unsigned long GetNemgrCfgFile(std::string& path);
// Makes a path absolute in place: a relative path is taken under the
// installation root (the working folder when APP_ROOT is not set); "." and
// ".." parts and repeated separators are folded, a trailing "/" is kept.
// Fails for an empty path.
unsigned long ConvertAbsolutePath(std::string& path);
// The folder holding the last part of a path, without a trailing "/"
// ("/a/b/c/" and "/a/b/c" give "/a/b"; "/a" gives "/"); empty when the path
// has no folder part.
std::string GetParentPath(const std::string& path);
// Replaces `out` by the paths matching a shell pattern ("*", "?", "[...]"),
// sorted; false when the pattern cannot be searched (no match is true and an
// empty list).
bool GetMatchFile(const char* pattern, std::list<std::string>& out);
// The process name: PROCESS_NAME when set, else the program's own name.
std::string GetProcessName();
void GetProcessName(std::string& name);

class CZetoAppFile {
 public:
  // Open-mode bits of an application file.
  enum : int { kWrite = 1, kCreate = 8, kTruncate = 16 };

  // Opens `fileName` as a text file written by the process `owner`:
  // kWrite writes it; kCreate makes it when missing (with the access bits
  // `permissions`, 0 for 0644, less the umask); kTruncate empties it, else
  // writing goes on at its end. `makeFolder` creates the
  // file's folder first. GetResult() is 0 when the file is open, else the
  // system error; the file is closed when the object is destroyed.
  CZetoAppFile(const std::string& fileName, int openMode, int permissions, const CProcID& owner, bool makeFolder);
  ~CZetoAppFile();
  CZetoAppFile(const CZetoAppFile&) = delete;
  CZetoAppFile& operator=(const CZetoAppFile&) = delete;

  int GetResult() const { return m_iResult; }
  std::ofstream& GetStream() { return m_stream; }
  const CProcID& GetOwner() const { return m_owner; }

  // Creates a folder and every missing parent (mode 0755). With `isFile`
  // the path names a file and its folder is created. True when the folder
  // exists afterwards.
  static bool CreateFolder(const std::string& path, bool isFile);
  // Appends to `out` the names (not paths) of the regular files in `dir`
  // matching the shell pattern (null or empty: every file), sorted; with
  // `recursive`, files of sub-folders too, as paths relative to `dir`.
  // 0 on success, non-zero when `dir` cannot be read.
  static int GetLocalFiles(const std::string& dir, const char* pattern, bool recursive, std::list<std::string>& out);

 private:
  std::ofstream m_stream;
  CProcID m_owner;
  int m_iResult = 0;
};

}  // namespace VUDO_util
