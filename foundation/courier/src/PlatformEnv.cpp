/*
 * Forwards to the SDK wrapper, so that callers depend on courier_env alone.
 */
#include "PlatformEnv.h"

#include "MantlePaths.h"

namespace courier_env {

std::string GetPackageRelativePath(const std::string& package, const std::string& relative) {
  return ns_mantlekit::GetPackageRelativePath(package, relative);
}

std::string InstallRoot() {
  std::string root = GetPackageRelativePath("", "");
  // "/opt/app/" becomes "/opt/app". An unknown root stays empty, and the empty test must come
  // first because back() needs a character.
  if (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string GetEnvValue(const std::string& name, bool refresh, bool pathForm) {
  return ns_mantlekit::GetEnvValue(name, refresh, pathForm);
}

bool IsCloudNode() { return ns_mantlekit::IsCloudNode(); }

std::string GetIRBaseURL() { return ns_mantlekit::GetIRBaseURL(); }

}  // namespace courier_env
