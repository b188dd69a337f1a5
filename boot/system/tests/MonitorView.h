#pragma once
// The service monitor's view of the processes of a run, as its services
// query answers a user (for tests that link jsoncpp).
#include <json/json.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "SystemRun.h"

namespace system_test {

// The number and handle of every application as the service monitor's
// services query answers the user of `token`; empty when the query failed.
inline std::map<std::string, std::pair<int, int>> MonitorView(RunInstall& run, const std::string& token) {
  std::map<std::string, std::pair<int, int>> out;
  std::string body;
  if (run.Curl("wardtower", "http", "GET", "/rest/monitor/v1/services", R"({"appName": "ALL"})", token, body) != 200)
    return out;
  Json::Value root;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(body);
  if (!Json::parseFromStream(b, in, &root, &errs)) return out;
  for (const Json::Value& app : root["AppInfos"])
    for (const Json::Value& p : app["ProcessInfo"])
      out[app["AppName"].asString()] = {std::atoi(p["ProcessID"].asString().c_str()),
                                        std::atoi(p["ProcessHandle"].asString().c_str())};
  return out;
}

}  // namespace system_test
