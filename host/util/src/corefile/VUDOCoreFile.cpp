/*
 * Builds the path of a core configuration file under the root from ZETO_ROOT, else APP_ROOT, an
 * empty value counting as unset; without a root or a name the path is empty.
 */
#include "VUDOCoreFile.h"

#include <cstdlib>

namespace VUDO_util {

std::string GetZETOEnvironment() {
  for (const char* key : {"ZETO_ROOT", "APP_ROOT"}) {
    const char* v = std::getenv(key);
    if (v != nullptr && *v != '\0') return v;
  }
  return std::string();
}

std::string GetCoreFile(const std::string& name) {
  std::string root = GetZETOEnvironment();
  if (root.empty() || name.empty()) return std::string();
  if (root.back() != '/') root += '/';
  return root + "etc/oss_cfg/trans/conf/core/" + name;
}

}  // namespace VUDO_util
