#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "LogProcess.h"
#include "PlinthTrace.h"
#include "QuorranBoot.h"

namespace quorran {

std::string LoadModuleDir(const std::string& root) {
  std::string dir = root;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir + "/common/frame/profile" + "/loadmodule";
}

namespace {

void BootLine(int line, const char* text) {
  LogProcess::ForceLog("BootLog", LOG_LEVEL_FATAL, text, LocationInfo("process_init", "GetMoudleLst", line));
}

}  // namespace

bool ModuleList(const std::string& dir, std::vector<std::string>& names) {
  char original[4097] = {0};
  if (::getcwd(original, sizeof(original) - 1) == nullptr) {
    BootLine(241, "Error: ProcessInitMgr::getMoudleLst(): Get original default dir failed!");
    return false;
  }
  if (::chdir(dir.c_str()) != 0) {
    BootLine(253, "Error:ProcessInitMgr::getMoudleLst():Set work dir failed!");
    return false;
  }
  DIR* d = ::opendir(".");
  if (d == nullptr) {
    Plinth::Trace("Open Directory %s Failed!", dir.c_str());
    if (::chdir(original) != 0) std::printf("Restore the original dir failed!");
    return false;
  }
  // Entries in directory order, each by its name inside the folder, the
  // working directory meanwhile.
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
      BootLine(273, "Warn: ProcessInitMgr::getMoudleLst():Get state value failed, ignored!");
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    const size_t cfg = name.find(".cfg");
    if (name.compare(0, 4, "load") != 0 || cfg == std::string::npos || cfg + 4 != name.size()) continue;
    names.push_back(name.substr(4, cfg - 4));
  }
  char resolved[4096] = {0};
  if (::realpath(original, resolved) == nullptr) {
    std::printf("Restore the original dir failed! dir=%s\n", original);
    ::closedir(d);
    return false;
  }
  if (::chdir(resolved) != 0) {
    std::printf("Restore the original dir failed!");
    ::closedir(d);
    return false;
  }
  ::closedir(d);
  return true;
}

}  // namespace quorran
