#pragma once
// The installation and process facts the HTTP client takes from the SDK
// wrapper: package paths, environment values and the IR service's base URL.

#include <string>

namespace courier_env {

// $APP_ROOT joined with both parts, ending with "/"; empty when unknown.
std::string GetPackageRelativePath(const std::string& package, const std::string& relative);
// The installation root without its trailing "/", for paths written from "/".
std::string InstallRoot();
// The variable's value (cached unless refresh); path form ends with "/".
std::string GetEnvValue(const std::string& name, bool refresh, bool pathForm);
bool IsCloudNode();
// "https://" + ip + ":" + port of this process's IR service, empty when unknown.
std::string GetIRBaseURL();

}  // namespace courier_env
