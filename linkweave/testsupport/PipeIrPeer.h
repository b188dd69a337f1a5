#pragma once
// A stand-in of the platform's IR services for the pipe tests (HTTPS): the
// id-mapping service (query and create), the resource service's
// notifications and its link objects (single resource-id lookups). It
// records every request; the mappings it knows grow with the registrations
// it accepts. One per test process: the IR base URL is read once.
#include <json/json.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "RestPeer.h"
#include "TestSupport.h"

namespace pipetest {

inline Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  if (!Json::parseFromStream(b, in, &v, &errs)) v = Json::Value("not JSON: " + text);
  return v;
}

class IrPeer {
 public:
  static constexpr const char* kQuery = "/rest/idmappingservice/v1/ids/actions/query";
  static constexpr const char* kCreate = "/rest/idmappingservice/v1/ids/actions/create";
  static constexpr const char* kNotify = "/rest/resource/v1/resap/action/notify";

  static IrPeer& Get() {
    static IrPeer* peer = new IrPeer();
    return *peer;
  }

  // Forgets the mappings and the requests; registrations answer 200 again.
  void Reset(const std::map<std::string, std::string>& known) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_known = known;
    m_createStatus = 200;
    m_peer.ClearRequests();
  }
  void SetCreateStatus(int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_createStatus = status;
  }
  std::string ResId(const std::string& native) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_known.find(native);
    return it == m_known.end() ? "" : it->second;
  }
  // The bodies posted to a path, in order.
  std::vector<Json::Value> Bodies(const std::string& path) {
    std::vector<Json::Value> out;
    for (const auto& r : m_peer.Requests())
      if (r.path == path && r.method == "POST") out.push_back(Parse(r.body));
    return out;
  }
  size_t Count(const std::string& path) {
    size_t n = 0;
    for (const auto& r : m_peer.Requests()) n += r.path == path ? 1 : 0;
    return n;
  }
  // The notifications of one report class, in order.
  std::vector<Json::Value> Reports(const std::string& reportClass) {
    std::vector<Json::Value> out;
    for (const Json::Value& b : Bodies(kNotify))
      if (b.isObject() && b["reportClass"].asString() == reportClass) out.push_back(b);
    return out;
  }

 private:
  IrPeer() : m_peer(true, m_dir.Path()) {
    CHttpClient::setTrustedCAFile(m_peer.CertFile());
    tolva_test::WriteFile(m_dir.File("ir.json"), R"({"processes": {"pipetest": {"IR": {"ip": "127.0.0.1", "port": )" +
                                                     std::to_string(m_peer.Port()) + "}}}}");
    setenv("APP_CONF_FILE", m_dir.File("ir.json").c_str(), 1);
    setenv("PROCESS_NAME", "pipetest", 1);
    m_peer.SetHandler([this](const tolva_sim::RestPeer::Request& r) { return Serve(r); });
  }

  tolva_sim::RestPeer::Answer Serve(const tolva_sim::RestPeer::Request& r) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::StreamWriterBuilder w;
    const Json::Value body = Parse(r.body);
    if (r.path == kQuery) {
      Json::Value out(Json::objectValue);
      out["idMappings"] = Json::Value(Json::arrayValue);
      for (const Json::Value& n : body["nativeIds"]) {
        auto f = m_known.find(n.asString());
        if (f == m_known.end()) continue;
        Json::Value m(Json::objectValue);
        m["id"] = f->second;
        m["nativeId"] = f->first;
        out["idMappings"].append(m);
      }
      return {200, Json::writeString(w, out)};
    }
    if (r.path == kCreate) {
      if (m_createStatus == 200)
        for (const Json::Value& m : body["idMappings"]) m_known[m["nativeId"].asString()] = m["id"].asString();
      return {m_createStatus, "{}"};
    }
    if (r.path == kNotify) return {200, "{}"};
    if (r.path == "/rest/resource/v3/instances/objects/FixedNetworkLink") {
      const std::string cond = tolva_sim::QueryParam(r.query, "condition");
      Json::Value out(Json::objectValue);
      out["objList"] = Json::Value(Json::arrayValue);
      for (const auto& k : m_known)
        if (cond.find("\"" + k.first + "\"") != std::string::npos) {
          Json::Value o(Json::objectValue);
          o["resId"] = k.second;
          o["nativeId"] = k.first;
          out["objList"].append(o);
        }
      return {200, Json::writeString(w, out)};
    }
    return {404, "{}"};
  }

  tolva_test::TempDir m_dir;
  tolva_sim::RestPeer m_peer;
  std::mutex m_mutex;
  std::map<std::string, std::string> m_known;
  int m_createStatus = 200;
};

}  // namespace pipetest
