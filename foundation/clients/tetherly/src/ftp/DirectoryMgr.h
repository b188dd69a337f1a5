#pragma once
// The directories FTP roots were checked in once; a root is checked the
// first time it is handed out and remembered when it can be entered.

#include <list>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace NEC {

class CDirectoryMgr {
 public:
  static CDirectoryMgr* Instance();

  // Checks the directory unless it is remembered; remembers it on success.
  void CDDir(const std::string& path);
  bool HasDir(const std::string& path);
  // 0 when the path is a directory this process may enter, else -1.
  int CDAction(const std::string& path);
  void AddDir(const std::string& path);

 private:
  CDirectoryMgr() = default;
  std::shared_mutex m_lock;
  std::list<std::string> m_dirs;
};

}  // namespace NEC
