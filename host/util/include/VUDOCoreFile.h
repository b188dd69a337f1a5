#pragma once
// The installation root as the environment names it, and the core
// configuration files of the transmission package.

#include <string>

namespace VUDO_util {

// The value of ZETO_ROOT, else APP_ROOT; empty when neither is set.
std::string GetZETOEnvironment();
// The path of a core configuration file of the transmission package:
// <root>/etc/oss_cfg/trans/conf/core/<name>; empty without a root or a name.
std::string GetCoreFile(const std::string& name);

}  // namespace VUDO_util
