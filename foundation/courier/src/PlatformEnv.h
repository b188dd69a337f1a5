#pragma once
// The few installation and process facts the HTTP client needs: package
// paths, environment values and the IR service's base URL.

#include <string>

namespace courier_env {

// $APP_ROOT joined with both parts by single "/", backslashes turned into "/",
// ending with "/"; empty (with a log line) when APP_ROOT is unset.
std::string GetPackageRelativePath(const std::string& package, const std::string& relative);
// The variable's value (empty when unset), cached per process unless
// refresh; in path form backslashes become "/" and a non-empty value ends
// with one "/".
std::string GetEnvValue(const std::string& name, bool refresh, bool pathForm);
// This installation always runs as a cloud node.
bool IsCloudNode();
// "https://" + ip + ":" + port of the IR service of this process (file named
// by APP_CONF_FILE, entry processes.<PROCESS_NAME>.IR), empty when unknown.
// The first answer with a port is kept.
std::string GetIRBaseURL();

}  // namespace courier_env
