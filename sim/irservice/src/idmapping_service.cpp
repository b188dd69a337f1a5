// The id-mapping service of the stand-in: it keeps native id -> resource id
// mappings that clients register and query.
//
//   POST /rest/idmappingservice/v1/ids/actions/create
//        {"sourceTag": t, "idMappings": [{"id": r, "nativeId": n}, ...]}
//        registers each pair whose native id has no mapping yet (a native id
//        keeps its first resource id); answers {"idMappings": [...]} with the
//        mappings the native ids now have.
//   POST /rest/idmappingservice/v1/ids/actions/query {"nativeIds": [n, ...]}
//        answers {"idMappings": [{"id", "nativeId"}, ...]} for the known ones.
//   GET  /sim/idmapping            the table and the request counts
//   PUT  /sim/idmapping/fault      {"mode": "status503" | "text" | ""}: every
//                                  id-mapping call answers badly (or not);
//                                  "knowFirstThen503": the next query maps
//                                  every native id it names ("sim-" and the
//                                  native id), later queries answer 503
//   PUT  /sim/reset                empties the table, counts and fault
// The links the inventory process registers (source tag "Stockhost") are
// also served as "FixedNetworkLink" resource objects (tolva_sim_ir.cpp).
// Bodies that are not the documented JSON get 400.

#include "idmapping_service.h"

#include <mutex>

namespace simir {

namespace {

const std::string kBase = "/rest/idmappingservice/v1/ids/actions/";

std::mutex g_idMutex;
std::map<std::string, std::string> g_resOfNative;
std::map<std::string, std::string> g_sourceOfNative;
std::string g_fault;
bool g_firstQueryServed = false;  // "knowFirstThen503"
long g_creates = 0, g_queries = 0;

void Answer(Reply& reply, int status, const Json::Value& body) {
  reply.status = status;
  reply.contentType = "application/json";
  reply.body = WriteJson(body);
}

Json::Value Error(const std::string& text) {
  Json::Value v(Json::objectValue);
  v["message"] = text;
  return v;
}

Json::Value Mappings(const Json::Value& natives) {
  Json::Value list(Json::arrayValue);
  for (const Json::Value& n : natives) {
    if (!n.isString()) continue;
    auto it = g_resOfNative.find(n.asString());
    if (it == g_resOfNative.end()) continue;
    Json::Value one(Json::objectValue);
    one["id"] = it->second;
    one["nativeId"] = it->first;
    list.append(one);
  }
  Json::Value out(Json::objectValue);
  out["idMappings"] = list;
  return out;
}

}  // namespace

std::vector<Json::Value> IdMappedObjects(const std::string& sourceTag) {
  std::lock_guard<std::mutex> lock(g_idMutex);
  std::vector<Json::Value> out;
  for (const auto& m : g_resOfNative) {
    auto source = g_sourceOfNative.find(m.first);
    if (source == g_sourceOfNative.end() || source->second != sourceTag) continue;
    Json::Value o(Json::objectValue);
    o["resId"] = m.second;
    o["nativeId"] = m.first;
    out.push_back(o);
  }
  return out;
}

bool IdMappingHandle(const Request& req, Reply& reply) {
  std::lock_guard<std::mutex> lock(g_idMutex);
  if (req.path == "/sim/reset") {
    g_resOfNative.clear();
    g_sourceOfNative.clear();
    g_fault.clear();
    g_firstQueryServed = false;
    g_creates = g_queries = 0;
    return false;
  }
  if (req.path == "/sim/idmapping" && req.method == "GET") {
    Json::Value v(Json::objectValue);
    v["mappings"] = Json::Value(Json::objectValue);
    for (const auto& m : g_resOfNative) v["mappings"][m.first] = m.second;
    v["creates"] = Json::Int64(g_creates);
    v["queries"] = Json::Int64(g_queries);
    Answer(reply, 200, v);
    return true;
  }
  if (req.path == "/sim/idmapping/fault" && req.method == "PUT") {
    if (!req.json.isObject() || !req.json["mode"].isString()) {
      Answer(reply, 400, Error("the fault needs a text \"mode\""));
      return true;
    }
    g_fault = req.json["mode"].asString();
    g_firstQueryServed = false;
    Answer(reply, 200, Json::Value(Json::objectValue));
    return true;
  }
  if (req.path.compare(0, kBase.size(), kBase) != 0) return false;
  const std::string action = req.path.substr(kBase.size());
  if (req.method != "POST" || (action != "create" && action != "query")) {
    Answer(reply, 404, Error("no id-mapping resource " + req.method + " " + req.path));
    return true;
  }
  if (g_fault == "status503" || (g_fault == "knowFirstThen503" && action == "query" && g_firstQueryServed)) {
    Answer(reply, 503, Error("id mapping unavailable"));
    return true;
  }
  if (g_fault == "knowFirstThen503" && action == "query" && req.json.isObject() && req.json["nativeIds"].isArray()) {
    g_firstQueryServed = true;
    for (const Json::Value& n : req.json["nativeIds"])
      if (n.isString() && g_resOfNative.emplace(n.asString(), "sim-" + n.asString()).second)
        g_sourceOfNative[n.asString()] = "sim";
  }
  if (g_fault == "text") {
    reply.status = 200;
    reply.contentType = "text/plain";
    reply.body = "not json";
    return true;
  }
  if (action == "query") {
    ++g_queries;
    if (!req.json.isObject() || !req.json["nativeIds"].isArray()) {
      Answer(reply, 400, Error("\"nativeIds\" must be a list"));
      return true;
    }
    Answer(reply, 200, Mappings(req.json["nativeIds"]));
    return true;
  }
  ++g_creates;
  const Json::Value& list = req.json.isObject() ? req.json["idMappings"] : Json::Value::nullSingleton();
  if (!list.isArray() || !req.json["sourceTag"].isString()) {
    Answer(reply, 400, Error("\"sourceTag\" and a list \"idMappings\" are needed"));
    return true;
  }
  Json::Value natives(Json::arrayValue);
  for (const Json::Value& m : list) {
    if (!m.isObject() || !m["id"].isString() || !m["nativeId"].isString() || m["id"].asString().empty()) {
      Answer(reply, 400, Error("each mapping needs a text \"id\" and \"nativeId\""));
      return true;
    }
  }
  for (const Json::Value& m : list) {
    const std::string native = m["nativeId"].asString();
    if (g_resOfNative.emplace(native, m["id"].asString()).second)
      g_sourceOfNative[native] = req.json["sourceTag"].asString();
    natives.append(native);
  }
  Answer(reply, 200, Mappings(natives));
  return true;
}

}  // namespace simir
