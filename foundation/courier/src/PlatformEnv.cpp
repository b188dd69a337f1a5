#include "PlatformEnv.h"

#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "LogProcess.h"

namespace courier_env {
namespace {

std::string Slashes(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

void AppendPart(std::string& path, const std::string& part) {
  if (part.empty()) return;
  if (!path.empty() && path.back() != '/') path += '/';
  size_t start = 0;
  while (start < part.size() && part[start] == '/') ++start;
  path += part.substr(start);
}

}  // namespace

std::string GetPackageRelativePath(const std::string& package, const std::string& relative) {
  const char* root = std::getenv("APP_ROOT");
  if (root == nullptr) {
    LogProcess::Error(0, "APP_ROOT env not found!", LOG_LOCATION);
    return "";
  }
  std::string path = Slashes(root);
  AppendPart(path, Slashes(package));
  AppendPart(path, Slashes(relative));
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string GetEnvValue(const std::string& name, bool refresh, bool pathForm) {
  static std::mutex mutex;
  static std::map<std::string, std::string> cache;
  std::string value;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(name);
    if (refresh || it == cache.end()) {
      const char* v = std::getenv(name.c_str());
      value = v ? v : "";
      cache[name] = value;
    } else {
      value = it->second;
    }
  }
  if (pathForm && !value.empty()) {
    value = Slashes(value);
    while (!value.empty() && value.back() == '/') value.pop_back();
    value += '/';
  }
  return value;
}

bool IsCloudNode() { return true; }

std::string GetIRBaseURL() {
  static std::mutex mutex;
  static std::string cached;
  std::lock_guard<std::mutex> lock(mutex);
  if (!cached.empty()) return cached;
  const char* conf = std::getenv("APP_CONF_FILE");
  const char* process = std::getenv("PROCESS_NAME");
  if (conf == nullptr || process == nullptr) return "";
  std::ifstream in(conf);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) {
    LogProcess::Error(0, "read APP_CONF_FILE failed!", LOG_LOCATION);
    return "";
  }
  const Json::Value& processes = root["processes"];
  if (!processes.isObject() || !processes.isMember(process)) return "";
  const Json::Value& ir = processes[process]["IR"];
  if (!ir.isObject() || !ir["port"].isNumeric()) return "";
  const std::string ip = ir["ip"].isString() ? ir["ip"].asString() : "127.0.0.1";
  cached = "https://" + ip + ":" + std::to_string(ir["port"].asInt());
  return cached;
}

}  // namespace courier_env
