/*
 * Finds the file of the loaded module that contains an address, returning 0, or 1 with name left
 * empty.
 */
#include "VUDOModuleFile.h"

#include <dlfcn.h>

#include "VUDOPath.h"

namespace VUDO_util {

std::string g_ProcName = GetProcessName();

unsigned long GetModuleFileName(const void* address, std::string& name) {
  name.clear();
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return 1;
  name = info.dli_fname;
  return 0;
}

}  // namespace VUDO_util
