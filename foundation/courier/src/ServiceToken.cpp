/*
 * Reads two kinds of JSON file below the installation root: a table from URL patterns to service
 * settings, and a token file named after the application. The table is kept in g_cache under
 * g_mutex and loaded by the first lookup that finds it empty; the token file is read again on each
 * call. Both go through ReadJson for opening and parsing and through MemberText for single values.
 */
#include "ServiceToken.h"

#include <json/json.h>

#include <fstream>
#include <map>
#include <mutex>

#include "LogProcess.h"
#include "PlatformEnv.h"

namespace {

std::mutex g_mutex;
std::map<std::string, ServiceConfig> g_cache;

// Gives "" for a non-object, a missing member or a value that asString cannot convert, such as an
// array; the exception is logged and goes no further.
std::string MemberText(const Json::Value& object, const char* member) {
  try {
    if (object.isObject() && object.isMember(member)) return object[member].asString();
  } catch (const std::exception& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + member, LOG_LOCATION);
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + member, LOG_LOCATION);
  }
  return "";
}

// Writes rc only when it returns false, so callers start it at 0.
bool ReadJson(const std::string& path, Json::Value& root, int& rc, const char* openMsg, const char* parseMsg) {
  std::ifstream in(path);
  if (!in) {
    LogProcess::Error(TOKEN_ERR_OPEN, openMsg, LOG_LOCATION);
    rc = TOKEN_ERR_OPEN;
    return false;
  }
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &root, &errors)) {
    LogProcess::Error(TOKEN_ERR_JSON, parseMsg, LOG_LOCATION);
    rc = TOKEN_ERR_JSON;
    return false;
  }
  return true;
}

// The caller must hold g_mutex. It is not recursive, which is why GetServiceConfigByURL calls this
// and not GetServiceConfigFromFile.
int LoadLocked() {
  // Cleared before the read, so a failed load leaves the cache empty and the next lookup tries the
  // file again.
  g_cache.clear();
  const std::string path = courier_env::InstallRoot() + "/etc/authconf/jwt/service_url_config.json";
  LogProcess::Info("[GetServiceConfigFromFile] serverconfig json file is = " + path, LOG_LOCATION);
  Json::Value root;
  int rc = 0;
  if (!ReadJson(path, root, rc, "[GetServiceConfigFromFile] get service config from file failed. ",
                "[GetServiceConfigFromFile] json reader parse failed. ")) {
    return rc;
  }
  if (!root.isObject()) return 0;
  for (const std::string& name : root.getMemberNames()) {
    const Json::Value& member = root[name];
    g_cache[name] = ServiceConfig{MemberText(member, "type"), MemberText(member, "service")};
  }
  return 0;
}

}  // namespace

int GetServiceConfigFromFile() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return LoadLocked();
}

int GetServiceConfigByURL(ServiceConfig& out, const std::string& url) {
  if (url.empty()) {
    LogProcess::Error(TOKEN_ERR_EMPTY_URL, "[GetServiceConfigByURL] url is null", LOG_LOCATION);
    return TOKEN_ERR_EMPTY_URL;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_cache.empty()) {
    const int rc = LoadLocked();
    if (rc != 0) {
      LogProcess::Error(rc, "[GetServiceConfigByURL] First get URLBuffer from file failed!!!", LOG_LOCATION);
      return rc;
    }
  }
  for (const auto& [pattern, config] : g_cache) {
    std::string text = pattern;
    if (!text.empty() && text.back() == '*') text.pop_back();
    if (url.find(text) != std::string::npos) {
      out = config;
      return 0;
    }
  }
  return 0;
}

int GetjwtFromFile(std::string& token) {
  std::string app = courier_env::GetEnvValue("APP_NAME", false, true);
  const size_t slash = app.rfind('/');
  // The path form ends with "/", so "abc/" becomes "abc" and the file is jwt_abc.json.
  if (slash != std::string::npos) app = app.substr(0, slash);
  const std::string path = courier_env::InstallRoot() + "/etc/authconf/jwt/" + "jwt_" + app + ".json";
  LogProcess::Info("[GetjwtFromFile] jwt json file is  " + path, LOG_LOCATION);
  Json::Value root;
  int rc = 0;
  if (!ReadJson(path, root, rc, "[GetjwtFromFile] get jwt from file failed. ",
                "[GetjwtFromFile] json reader parse failed. ")) {
    return rc;
  }
  // A file without the member gives an empty token and still returns 0; a file that cannot be
  // opened or parsed leaves the token as it was.
  token = root.isObject() && root.isMember("jwt") ? MemberText(root, "jwt") : "";
  return 0;
}
