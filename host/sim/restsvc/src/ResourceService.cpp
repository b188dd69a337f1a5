/*
 * Answers NE lookups by native id over HTTP from an in-memory set of ids. The constructor hands
 * the peer a handler that passes each request to Serve, which checks the path, then the mode, then
 * the body. The set and the mode are guarded by one mutex, so they can be changed while requests
 * are served. Ids that are malformed or not in the set are left out of the answer and cause no
 * error.
 */
#include "ResourceService.h"

#include <json/json.h>

#include <sstream>

namespace tolva_sim {

ResourceService::ResourceService(const std::string& workDir) : m_peer(true, workDir) {
  m_peer.SetHandler([this](const RestPeer::Request& r) { return Serve(r); });
}

void ResourceService::AddNe(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nes.insert(id);
}

void ResourceService::RemoveNe(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nes.erase(id);
}

void ResourceService::SetMode(Mode m) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mode = m;
}

RestPeer::Answer ResourceService::Serve(const RestPeer::Request& req) {
  const std::string path = "/resource/v2/nes/action/query-by-native-ids";
  // Checked before the mode, so the failure modes affect this one address only, with or without
  // "/rest".
  if (req.method != "POST" || (req.path != path && req.path != "/rest" + path)) return {404, "{}"};
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mode == HTTP_500) return {500, R"({"error": "internal"})"};
  if (m_mode == NOT_JSON) return {200, "<html>not json</html>"};
  Json::Value body;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(req.body);
  if (!Json::parseFromStream(b, in, &body, &errs) || !body.isObject() || !body["nativeIds"].isArray())
    return {400, R"({"error": "bad request"})"};
  Json::Value out(Json::arrayValue);
  for (const Json::Value& one : body["nativeIds"]) {
    if (!one.isObject() || !one["nativeId"].isString()) continue;
    const std::string fdn = one["nativeId"].asString();
    const size_t eq = fdn.find('=');
    // "NE=12" gives the number "12"; "NE=" and a text without "=" are skipped.
    if (eq == std::string::npos || eq + 1 >= fdn.size()) continue;
    const std::string num = fdn.substr(eq + 1);
    // Digits only, and at most ten, so stoull cannot throw.
    if (num.find_first_not_of("0123456789") != std::string::npos || num.size() > 10) continue;
    if (m_nes.count(static_cast<uint32_t>(std::stoull(num))) == 0) continue;
    Json::Value ne(Json::objectValue);
    ne["nativeId"] = fdn;
    ne["ownerId"] = 100;
    out.append(ne);
  }
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return {200, Json::writeString(w, out)};
}

}  // namespace tolva_sim
