#include <ace/OS_NS_stdio.h>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "LogProcess.h"
#include "PlinthTrace.h"
#include "QuorranBoot.h"
#include "ZetoOS.h"

namespace quorran {

std::string LoadModuleDir(const std::string& root) { return root + "/common/frame/profile" + "/loadmodule"; }

namespace {

void BootLine(int line, const char* text) {
  LogProcess::ForceLog("BootLog", LOG_LEVEL_FATAL, text, LocationInfo("process_init", "GetMoudleLst", line));
}

}  // namespace

bool ModuleList(const std::string& dir, std::vector<std::string>& names) {
  char original[4097] = {0};
  if (ZETO_OS::getcwd(original, sizeof(original) - 1, "UTF-8") == nullptr) {
    BootLine(241, "Error: ProcessInitMgr::getMoudleLst(): Get original default dir failed!");
    return false;
  }
  if (ZETO_OS::chdir(dir.c_str(), "UTF-8") != 0) {
    BootLine(253, "Error:ProcessInitMgr::getMoudleLst():Set work dir failed!");
    return false;
  }
  DIR* d = ZETO_OS::opendir(".", "UTF-8");
  if (d == nullptr) {
    Plinth::Trace("Open Directory %s Failed!", dir.c_str());
    return false;
  }
  // Entries in directory order, each by its name inside the folder, the
  // working directory meanwhile.
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (ZETO_OS::stat(name.c_str(), &st, "UTF-8") != 0) {
      BootLine(273, "Warn: ProcessInitMgr::getMoudleLst():Get state value failed, ignored!");
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    const size_t cfg = name.find(".cfg");
    if (name.compare(0, 4, "load") != 0 || cfg == std::string::npos || cfg + 4 != name.size()) continue;
    names.push_back(name.substr(4, cfg - 4));
  }
  char resolved[PATH_MAX > 4096 ? PATH_MAX : 4096] = {0};
  if (ZETO_OS::realpath(original, resolved, "UTF-8") == nullptr) {
    ACE_OS::printf("Restore the original dir failed! dir=%s\n", original);
    ::closedir(d);
    return false;
  }
  if (ZETO_OS::chdir(resolved, "UTF-8") != 0) {
    ACE_OS::printf("Restore the original dir failed!");
    ::closedir(d);
    return false;
  }
  ::closedir(d);
  return true;
}

}  // namespace quorran
