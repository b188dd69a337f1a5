#include <dirent.h>
#include <sys/stat.h>

#include "LogProcess.h"
#include "PlinthTrace.h"
#include "QuorranBoot.h"

namespace quorran {

std::string LoadModuleDir(const std::string& root) {
  std::string dir = root;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir + "/common/frame/profile" + "/loadmodule";
}

bool ModuleList(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    Plinth::Trace("Open Directory %s Failed!", dir.c_str());
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (::stat((dir + "/" + name).c_str(), &st) != 0) {
      LogProcess::ForceLog("BootLog", LOG_LEVEL_FATAL,
                           "Warn: ProcessInitMgr::getMoudleLst():Get state value failed, ignored!",
                           LocationInfo("process_init", "GetMoudleLst", 273));
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    const size_t cfg = name.find(".cfg");
    if (name.compare(0, 4, "load") != 0 || cfg == std::string::npos || cfg + 4 != name.size()) continue;
    names.push_back(name.substr(4, cfg - 4));
  }
  ::closedir(d);
  return true;
}

}  // namespace quorran
