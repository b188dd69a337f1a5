#pragma once
// Installation paths and the base URL of the internal REST (IR) service.
// Functions named Emf* overwrite their out string and return true exactly when
// the stored string is non-empty.

#include <string>

namespace ns_mantlekit {

// A directory under the installation root, ending with "/"; empty when the
// root (APP_ROOT) is unknown.
std::string GetPackageRelativePath(const std::string& package, const std::string& relativePath);
bool EmfGetServerPath(std::string& out, const std::string& package, const std::string& relativePath);
// The environment value (cached by the logging library; see LogGlobal).
std::string GetEnvValue(const std::string& name, bool refresh, bool path);
// Every node of this system counts as cloud-deployed.
bool IsCloudNode();
bool EmfGetRootPath(std::string& out);
// root + "etc/conf"
bool EmfGetConfPath(std::string& out);
// root + "etc/conf/locale/" + language
bool EmfGetResPath(std::string& out);
// _APP_LOG_DIR when set (even empty), else the platform trace directory.
bool EmfGetLogPath(std::string& out);
// (_APP_LOG_DIR, else ZETO_ROOT, else "") + "/debug"; always true.
bool EmfGetDebugPath(std::string& out);
std::string GetSysDescCfgFilePath();
// "https://ip:port" of this process's IR service from the deployment file
// named by APP_CONF_FILE, for the process named by PROCESS_NAME; empty when
// it cannot be found. Cached after the first success.
std::string GetIRBaseURL();

}  // namespace ns_mantlekit
