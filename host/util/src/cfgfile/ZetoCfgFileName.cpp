/*
 * Works out the process's .cfg path once and returns the same string on each call, empty when no
 * root path is known.
 */
#include "ZetoCfgFileName.h"

#include <mutex>
#include <string>

#include "VUDOModuleFile.h"
#include "VUDOPath.h"

const char* ZetoGetCfgFileName() {
  static std::once_flag once;
  static std::string name;
  std::call_once(once, [] {
    const std::string root = VUDO_util::GetZETORootPath();
    if (!root.empty()) name = root + "etc/conf/" + VUDO_util::GetProcessName() + ".cfg";
  });
  return name.c_str();
}
