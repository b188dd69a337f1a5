// The filter-query side of the stand-in services.
//
// Queries take a list of filters, each {"logOp": "and", "simple": {"name",
// "operator" ("in", "not in", "begin with", "not contain"), "caseSensitive",
// "value": [..]}}, and a content selector (the members to return): as the
// query parameters "conditions" and "content-selector" (JSON texts) of a GET,
// or as the members "conditions" and "contentSelector" (JSON texts) of the
// body of POST /rest/topology/v3/tsnodes (whose "need-path=true" adds each
// node's "parentIdPath" to the members selected). A value matches a member when both
// have the same text (numbers by their decimal text).
//
//   GET  /rest/topology/v3/topoviews | nodes, POST tsnodes → {"dataList"}
//   GET  /rest/topology/v3/links (without "view-id")    → {"dataList"}
//   POST /rest/topology/v3/states {"objectStates": [{"resId", "stateType",
//        "stateValue"}]} → the states kept, {"objectStates": [{"resId"}]}
//   GET  /rest/resource/v3/productnameInfos[?feature-name&feature-value]
//        → {"productNames"}
//   GET  /rest/resource/v1/networkelements/instances (with "conditions")
//        → {"objList"}
//   POST /rest/resource/v2/nes?user-id=N [NE...] creates NEs (and their
//        topology nodes under the node of "parentSnNativeId"); PUT
//        /rest/resource/v2/nes [{"eamObject", "attributes"}] changes them;
//        PUT /rest/resource/v2/nes/action/delete?policy&user-id [{"nativeId"}]
//        deletes them. Each answers {"retCode": "RET_CODE_SUCCESS" |
//        "RET_CODE_PART_SUCCESS" | "RET_CODE_FAILED", "failed": [..]}.
//   POST /rest/resource/v2/nes/action/query-by-native-ids {"nativeIds":
//        [{"nativeId"}], "contentSelector"} → the NEs found, a JSON array
//
// PUT /sim/reset restores the tables as loaded. Test controls: PUT /sim/emf/{views|nodes|links|nes|productnames} (a
// JSON array) replaces a table (a row that is no object is answered to every read of the table as it stands, a
// malformed answer), GET /sim/emf/{...|states} shows one; GET /sim/http-log lists the requests received (method,
// path, raw query, query, body, headers); /sim/echo/... answers with what it received; /sim/status/N answers status
// N; GET /sim/text answers a text that is no JSON; GET /sim/slow?ms=N answers after N ms (30 s at most); GET
// /sim/truncated declares more body than it sends; GET
// /sim/big?bytes=N answers a JSON body of about N bytes; PUT /sim/delay {"method", "path", "ms"} holds every
// answer to that method and path for ms milliseconds (150 s at most, 0 ends it; /sim/reset ends them all), a
// peer that goes silent for a while.
#include "emf_service.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

namespace simir {

namespace {

// Guards the tables, the log, the id counter and the delays. The helpers below take no lock
// themselves; the Emf functions hold it when they call those that touch the tables. It is not
// recursive, so locking it in a helper would deadlock.
std::mutex g_mutex;
Json::Value g_views(Json::arrayValue), g_nodes(Json::arrayValue), g_links(Json::arrayValue), g_nes(Json::arrayValue),
    g_productNames(Json::arrayValue), g_states(Json::objectValue);
std::deque<Json::Value> g_log;
// Ids for NEs created by request. Fill numbers the loaded nodes from 10000, so the two ranges stay
// apart for up to 10000 loaded NEs.
Json::UInt64 g_nextObjId = 20000;
std::map<std::string, long> g_delays;  // "METHOD path" -> ms; under g_mutex

Json::Value Error(const std::string& text) {
  Json::Value e(Json::objectValue);
  e["error"] = text;
  return e;
}

void Answer(Reply& r, int status, const Json::Value& body) {
  r.status = status;
  r.body = WriteJson(body);
}

bool Parse(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  return Json::parseFromStream(b, in, &out, &errs);
}

// Gives the form in which filter values and members are compared, so the number 5 equals the text
// "5". Integral numbers are tested before other numbers, because to_string on a double writes six
// decimals: 1.5 becomes "1.500000".
std::string Text(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isBool()) return v.asBool() ? "true" : "false";
  if (v.isIntegral()) return v.isUInt64() ? std::to_string(v.asUInt64()) : std::to_string(v.asInt64());
  if (v.isNumeric()) return std::to_string(v.asDouble());
  return WriteJson(v);
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether an object passes one filter; false with a reason for a bad filter.
bool Passes(const Json::Value& o, const Json::Value& filter, bool& ok, std::string& why) {
  // The object test comes first because get on another kind of JSON value throws. `ok` is only
  // cleared in this function, so the caller has to set it to true beforehand.
  if (!filter.isObject() || filter.get("logOp", "").asString() != "and" || !filter["simple"].isObject()) {
    ok = false;
    why = "a filter needs logOp \"and\" and an object \"simple\"";
    return false;
  }
  const Json::Value& s = filter["simple"];
  const std::string name = s.get("name", "").asString(), op = s.get("operator", "").asString();
  const bool cs = s.get("caseSensitive", true).asBool();
  // "equal" and "not equal" take one value; the other operators an array.
  const bool single = op == "equal" || op == "not equal";
  Json::Value values = s["value"];
  if (single && (values.isArray() || values.isObject() || values.isNull())) {
    ok = false;
    why = "the value of \"" + op + "\" must be a single value";
    return false;
  }
  // Wrapping the single value lets all six operators share the loop below: "equal" with 7 is
  // tested as "in" with [7].
  if (single) {
    Json::Value one(Json::arrayValue);
    one.append(values);
    values = one;
  }
  if (!values.isArray()) {
    ok = false;
    why = "the value of a filter must be an array";
    return false;
  }
  // Presence is kept apart from the text, because a missing member fails "equal", "in" and "begin
  // with" but passes the three negated operators.
  const bool has = o.isMember(name);
  std::string have = has ? Text(o[name]) : "";
  if (!cs) have = Lower(have);
  // True when at least one value satisfies the test, so the negated operators mean "none of them":
  // "not contain" with ["a", "b"] passes "cd" and fails "xb". With an empty array "in" passes
  // nothing and "not in" passes everything.
  auto any = [&](auto test) {
    for (const auto& v : values) {
      std::string want = Text(v);
      if (!cs) want = Lower(want);
      if (test(want)) return true;
    }
    return false;
  };
  if (op == "equal" || op == "in") return has && any([&](const std::string& w) { return w == have; });
  if (op == "not equal" || op == "not in") return !has || !any([&](const std::string& w) { return w == have; });
  // compare stops at the end of the member's text, so a value longer than the member is simply
  // unequal.
  if (op == "begin with") return has && any([&](const std::string& w) { return have.compare(0, w.size(), w) == 0; });
  if (op == "not contain") return !has || !any([&](const std::string& w) { return have.find(w) != std::string::npos; });
  ok = false;
  why = "unknown operator \"" + op + "\"";
  return false;
}

// The objects of a table that pass every filter, projected on the selector.
bool Select(const Json::Value& table, const Json::Value& filters, const Json::Value& selector, Json::Value& out,
            Reply& reply) {
  out = Json::Value(Json::arrayValue);
  if (!filters.isNull() && !filters.isArray()) {
    Answer(reply, 400, Error("conditions must be an array"));
    return false;
  }
  if (!selector.isNull() && !selector.isArray()) {
    Answer(reply, 400, Error("the content selector must be an array"));
    return false;
  }
  for (const auto& o : table) {
    // A row that is no object is answered as it stands.
    if (!o.isObject()) {
      out.append(o);
      continue;
    }
    // Both flags start afresh for each object. Without filters `pass` stays true, so the whole
    // table is returned.
    bool pass = true, ok = true;
    std::string why;
    for (const auto& f : filters) {
      pass = Passes(o, f, ok, why);
      if (!ok) {
        Answer(reply, 400, Error(why));
        return false;
      }
      // The filters are joined by "and", so the first one that fails decides.
      if (!pass) break;
    }
    if (!pass) continue;
    // An empty selector counts as none and returns whole objects. A selected member that the
    // object lacks is left out of the row, not answered as null.
    if (selector.isArray() && selector.size() > 0) {
      Json::Value v(Json::objectValue);
      for (const auto& m : selector)
        if (o.isMember(m.asString())) v[m.asString()] = o[m.asString()];
      out.append(v);
    } else {
      out.append(o);
    }
  }
  return true;
}

// The filters and selector of a GET; false with a reply when unusable.
bool GetQuery(const Request& req, Json::Value& filters, Json::Value& selector, Reply& reply) {
  // A parameter that is absent leaves its value null, which Select takes as "no filter" or "every
  // member".
  auto it = req.query.find("conditions");
  if (it != req.query.end() && !Parse(it->second, filters)) {
    Answer(reply, 400, Error("conditions is not JSON"));
    return false;
  }
  it = req.query.find("content-selector");
  if (it != req.query.end() && !Parse(it->second, selector)) {
    Answer(reply, 400, Error("content-selector is not JSON"));
    return false;
  }
  return true;
}

// The pointer leads into the table itself, so a write through it changes the stored row. It must
// not be used after the table is assigned anew, as RemoveByNative does. Rows that are no objects
// are passed over, since a test may have put such rows there.
Json::Value* FindByNative(Json::Value& table, const std::string& nativeId) {
  for (auto& o : table)
    if (o.isObject() && o.get("nativeId", "").asString() == nativeId) return &o;
  return nullptr;
}

// Drops every row with this id and keeps the order of the rest. Rows that are no objects are kept.
void RemoveByNative(Json::Value& table, const std::string& nativeId) {
  Json::Value kept(Json::arrayValue);
  for (const auto& o : table)
    if (!o.isObject() || o.get("nativeId", "").asString() != nativeId) kept.append(o);
  table = kept;
}

Json::Value RetCode(const Json::Value& failed, unsigned done) {
  Json::Value a(Json::objectValue);
  // An empty failure list is tested first, so an empty request counts as a success. One failure
  // beside two done gives RET_CODE_PART_SUCCESS, and one failure alone gives RET_CODE_FAILED.
  a["retCode"] = failed.empty() ? "RET_CODE_SUCCESS" : done > 0 ? "RET_CODE_PART_SUCCESS" : "RET_CODE_FAILED";
  a["failed"] = failed;
  return a;
}

Json::Value Failed(const std::string& nativeId, const std::string& reason) {
  Json::Value f(Json::objectValue);
  f["nativeId"] = nativeId;
  f["reason"] = reason;
  return f;
}

// POST /rest/resource/v2/nes: the NEs of the body with their topology nodes.
void CreateNes(const Request& req, Reply& reply) {
  if (!req.json.isArray()) return Answer(reply, 400, Error("an array of NEs is expected"));
  Json::Value failed(Json::arrayValue);
  unsigned done = 0;
  for (const auto& ne : req.json) {
    const std::string nativeId = ne.get("nativeId", "").asString();
    // A usable id is a text with an equals sign, such as "NE=7".
    if (!ne.isObject() || !ne["nativeId"].isString() || nativeId.find('=') == std::string::npos) {
      failed.append(Failed(nativeId, "no usable nativeId"));
      continue;
    }
    // Each NE is stored before the next is looked at, so an id that occurs twice in one body
    // succeeds once and fails the second time.
    if (FindByNative(g_nes, nativeId) != nullptr) {
      failed.append(Failed(nativeId, "the NE exists"));
      continue;
    }
    Json::Value stored(Json::objectValue);
    // Every member of the request is copied first, so the assignments that follow win over a
    // "resId" or "ownerId" sent by the caller.
    for (const auto& m : ne.getMemberNames()) stored[m] = ne[m];
    stored["resId"] = "res-" + nativeId;
    // asString accepts the type as a number or as a text, and the table holds it as a number. A
    // text that does not start with a number gives 0.
    stored["typeId"] = static_cast<Json::Int64>(std::atoll(ne.get("typeId", "0").asString().c_str()));
    stored["ownerId"] = 100;
    auto user = req.query.find("user-id");
    if (user != req.query.end()) stored["createdBy"] = user->second;
    g_nes.append(stored);

    Json::Value node(Json::objectValue);
    node["objId"] = g_nextObjId++;
    node["nativeId"] = nativeId;
    node["label"] = ne.get("name", "").asString();
    node["ipAddr"] = ne.get("ipAddress", "").asString();
    node["parentId"] = 0;
    node["topoId"] = 0;
    node["parentIdPath"] = Json::Value(Json::arrayValue);
    // The parent is looked up among the nodes and not the NEs, because a subnet such as
    // "SUBNET=102" exists only there. With no match the node keeps parent 0, topology 0 and an
    // empty path.
    const Json::Value* parent = FindByNative(g_nodes, ne.get("parentSnNativeId", "").asString());
    if (parent != nullptr) {
      node["parentId"] = parent->get("objId", 0);
      node["topoId"] = parent->get("topoId", 0);
      node["parentLabel"] = parent->get("label", "");
      // The path lists the ancestors from the top down, so it is the parent's own path plus the
      // parent. Below Root it is [102]; below the first loaded NE, whose path is [102] and whose
      // id is 10000, it is [102, 10000].
      Json::Value path = parent->get("parentIdPath", Json::Value(Json::arrayValue));
      path.append(parent->get("objId", 0));
      node["parentIdPath"] = path;
    }
    // Only these three parameters reach the node, the positions as numbers. The others remain
    // visible in the NE's stored "extendParams".
    for (const auto& p : ne["extendParams"]) {
      const std::string n = p.get("name", "").asString(), v = p.get("value", "").asString();
      if (n == "posX" || n == "posY")
        node[n] = std::atoi(v.c_str());
      else if (n == "exInfo")
        node["exInfo"] = v;
    }
    // Appended inside the loop, so a later NE of the same body can name this one as its parent.
    g_nodes.append(node);
    ++done;
  }
  Answer(reply, 200, RetCode(failed, done));
}

// POST /rest/resource/v2/nes/action/query-by-native-ids {"nativeIds":
// [{"ownerId", "nativeId"}], "contentSelector": [member...]}: the NEs of the
// table named there, in the order asked, each with the members selected
// (every member when none is named; "nativeId" always). An unknown NE is
// left out.
void QueryNesByNativeIds(const Request& req, Reply& reply) {
  if (!req.json.isObject() || !req.json["nativeIds"].isArray()) {
    Answer(reply, 400, Error("nativeIds is expected"));
    return;
  }
  const Json::Value& selector = req.json["contentSelector"];
  Json::Value out(Json::arrayValue);
  for (const auto& one : req.json["nativeIds"]) {
    // Entries without a text id are skipped without an error, just like unknown ids, so the answer
    // can be shorter than the request. An id asked for twice is answered twice.
    if (!one.isObject() || !one["nativeId"].isString()) continue;
    const Json::Value* ne = FindByNative(g_nes, one["nativeId"].asString());
    if (ne == nullptr) continue;
    if (!selector.isArray() || selector.empty()) {
      out.append(*ne);
      continue;
    }
    Json::Value picked(Json::objectValue);
    picked["nativeId"] = (*ne)["nativeId"];
    for (const auto& name : selector)
      if (name.isString() && ne->isMember(name.asString())) picked[name.asString()] = (*ne)[name.asString()];
    out.append(picked);
  }
  Answer(reply, 200, out);
}

// PUT /rest/resource/v2/nes: attribute changes.
void UpdateNes(const Request& req, Reply& reply) {
  if (!req.json.isArray()) return Answer(reply, 400, Error("an array of changes is expected"));
  Json::Value failed(Json::arrayValue);
  unsigned done = 0;
  for (const auto& change : req.json) {
    const std::string nativeId = change["eamObject"].get("nativeId", "").asString();
    Json::Value* ne = FindByNative(g_nes, nativeId);
    if (ne == nullptr) {
      failed.append(Failed(nativeId, "no such NE"));
      continue;
    }
    // The node can be missing, for instance after a test has replaced one table and not the other.
    // The NE is changed all the same.
    Json::Value* node = FindByNative(g_nodes, nativeId);
    for (const auto& a : change["attributes"]) {
      const std::string n = a.get("name", "").asString(), v = a.get("value", "").asString();
      // The type is kept as a number, as in CreateNes and Fill; the other attributes are stored as
      // texts.
      if (n == "typeId") {
        (*ne)["typeId"] = static_cast<Json::Int64>(std::atoll(v.c_str()));
      } else {
        (*ne)[n] = v;
        // The node holds copies of the name and the address under other member names. They have to
        // follow the NE, or topology queries would go on answering the old values.
        if (node != nullptr && n == "name") (*node)["label"] = v;
        if (node != nullptr && n == "ipAddress") (*node)["ipAddr"] = v;
      }
    }
    // Counts NEs and not attributes, since RetCode weighs it against the list of failed NEs.
    ++done;
  }
  Answer(reply, 200, RetCode(failed, done));
}

// PUT /rest/resource/v2/nes/action/delete.
void DeleteNes(const Request& req, Reply& reply) {
  if (!req.json.isArray()) return Answer(reply, 400, Error("an array of NEs is expected"));
  auto p = req.query.find("policy");
  const std::string policy = p == req.query.end() ? "" : p->second;
  // An unknown policy is reported in the result code with HTTP status 200, while a body that is no
  // array gets status 400.
  if (policy != "normal" && policy != "affirm" && policy != "recursive") {
    Json::Value failed(Json::arrayValue);
    failed.append(Failed("", "unknown policy \"" + policy + "\""));
    return Answer(reply, 200, RetCode(failed, 0));
  }
  Json::Value failed(Json::arrayValue);
  unsigned done = 0;
  for (const auto& ne : req.json) {
    const std::string nativeId = ne.get("nativeId", "").asString();
    // Looked up again for each entry, so an id listed twice is deleted once and then reported as
    // failed.
    if (FindByNative(g_nes, nativeId) == nullptr) {
      failed.append(Failed(nativeId, "no such NE"));
      continue;
    }
    RemoveByNative(g_nes, nativeId);
    // The node goes together with its NE, so that topology queries no longer show it.
    RemoveByNative(g_nodes, nativeId);
    ++done;
  }
  Answer(reply, 200, RetCode(failed, done));
}

// Gives null for an unknown name. The states are absent here because they are an object and not an
// array of rows: EmfHandle shows them on GET, and a PUT to them ends in its 404.
Json::Value* Table(const std::string& name) {
  if (name == "views") return &g_views;
  if (name == "nodes") return &g_nodes;
  if (name == "links") return &g_links;
  if (name == "nes") return &g_nes;
  if (name == "productnames") return &g_productNames;
  return nullptr;
}

}  // namespace

std::string WriteJson(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  // An empty indentation puts the whole value on one line.
  w["indentation"] = "";
  return Json::writeString(w, v);
}

void Json200(Reply& reply, const Json::Value& v) {
  reply.status = 200;
  reply.body = WriteJson(v);
}

bool ParseIp(const std::string& text, uint32_t& out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

std::string IpText(uint32_t v) {
  in_addr a{};
  a.s_addr = htonl(v);
  char buf[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

namespace {
// The document as loaded, kept so that EmfReset can build the tables again. It is used under
// g_mutex.
Json::Value g_loaded;

// Builds all tables from the document and discards what they held. The caller holds g_mutex. Since
// `doc` is const, a section it lacks reads as null and its loop runs zero times.
void Fill(const Json::Value& doc) {
  for (Json::Value* t : {&g_views, &g_nodes, &g_links, &g_nes, &g_productNames}) *t = Json::Value(Json::arrayValue);
  g_states = Json::Value(Json::objectValue);
  // Starting over makes the ids of created nodes repeatable from one reset to the next.
  g_nextObjId = 20000;
  const Json::Value& types = doc["neTypes"];
  Json::Value view(Json::objectValue);
  view["objId"] = 1;
  view["topoClassId"] = 3001;
  view["label"] = "Physical View";
  g_views.append(view);
  Json::Value root(Json::objectValue);
  root["objId"] = 102;
  root["nativeId"] = "SUBNET=102";
  root["topoId"] = 1;
  root["label"] = "Root";
  root["parentId"] = 0;
  root["parentIdPath"] = Json::Value(Json::arrayValue);
  // Root is a node without an NE, so NE queries do not return it, yet CreateNes can find it as a
  // parent.
  g_nodes.append(root);
  Json::UInt64 objId = 10000;
  for (const auto& n : doc["nes"]) {
    const std::string nativeId = "NE=" + std::to_string(n["neID"].asUInt64());
    Json::Value ne(Json::objectValue);
    ne["nativeId"] = nativeId;
    ne["resId"] = "res-" + nativeId;
    ne["name"] = n["name"].asString();
    ne["ipAddress"] = n.get("ip", "").asString();
    // The type number sits above the low 16 bits: neType 3 becomes 196608. The cast comes before
    // the multiplication, which could otherwise overflow an int. A type missing from "neTypes"
    // gives 0.
    ne["typeId"] = static_cast<Json::Int64>(types[n["type"].asString()].get("neType", 0).asInt()) * 65536;
    ne["ownerId"] = 100;
    g_nes.append(ne);
    Json::Value node(Json::objectValue);
    // Ids follow the order of the document, so the first NE is 10000 and the second 10001.
    node["objId"] = objId++;
    node["nativeId"] = nativeId;
    node["topoId"] = 1;
    node["label"] = n["name"].asString();
    node["ipAddr"] = n.get("ip", "").asString();
    // Every loaded NE hangs directly below Root, which is why the parent, its label and the path
    // are constants.
    node["parentId"] = 102;
    node["parentLabel"] = "Root";
    node["parentIdPath"] = Json::Value(Json::arrayValue);
    node["parentIdPath"].append(102);
    g_nodes.append(node);
  }
  for (const auto& l : doc["links"]) {
    Json::Value link(Json::objectValue);
    // A link that has no "nativeID" gets one from its number: linkID 12 becomes "LINK=12".
    link["nativeId"] = l.get("nativeID", "LINK=" + std::to_string(l["linkID"].asUInt64())).asString();
    link["typeId"] = std::to_string(l.get("linkType", 310).asInt());
    link["topoId"] = 1;
    g_links.append(link);
  }
}
}  // namespace

// Replaces the tables and the document that later resets return to. The request log and the delays
// are left alone.
void EmfLoad(const Json::Value& doc) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_loaded = doc;
  Fill(doc);
}

void EmfRecord(const Request& req) {
  // Control requests stay out of the log, so a test that reads the log or sets a table does not
  // find its own calls there. The echo paths are the exception.
  if (req.path.compare(0, 5, "/sim/") == 0 && req.path.compare(0, 10, "/sim/echo/") != 0) return;
  Json::Value r(Json::objectValue);
  r["method"] = req.method;
  r["uri"] = req.uri;
  r["path"] = req.path;
  r["rawQuery"] = req.rawQuery;
  r["query"] = Json::Value(Json::objectValue);
  for (const auto& kv : req.query) r["query"][kv.first] = kv.second;
  r["body"] = req.body;
  r["headers"] = req.headers;
  // The entry is built before the lock is taken, which keeps the locked part short.
  std::lock_guard<std::mutex> lock(g_mutex);
  // The log holds the latest 500 requests; the oldest one makes room for the next.
  if (g_log.size() >= 500) g_log.pop_front();
  g_log.push_back(r);
}

// Clears the delays too, but a request that is already waiting copied its time beforehand and
// sleeps to the end.
void EmfReset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.clear();
  g_delays.clear();
  Fill(g_loaded);
}

// When this returns false, the reply already holds the 400 and its reason. EmfLinks works the same
// way.
bool EmfNetworkElements(const Request& req, Json::Value& objList, Reply& reply) {
  Json::Value filters, selector;
  if (!GetQuery(req, filters, selector, reply)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Select copies the rows, so the caller can go on using the list after the lock is released.
  return Select(g_nes, filters, selector, objList, reply);
}

bool EmfLinks(const Request& req, Json::Value& dataList, Reply& reply) {
  Json::Value filters, selector;
  if (!GetQuery(req, filters, selector, reply)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  return Select(g_links, filters, selector, dataList, reply);
}

// True means that the reply is filled in, be it with a result or an error; false means that no
// route matched. The order matters: echo and the delay control come before the hold, so a delay
// cannot block them, and the routes that may take long come before the long lock.
bool EmfHandle(const Request& req, Reply& reply) {
  const std::string& m = req.method;
  const std::string& p = req.path;
  if (p.compare(0, 10, "/sim/echo/") == 0) {
    Json::Value a(Json::objectValue);
    a["method"] = m;
    a["uri"] = req.uri;
    a["path"] = p;
    a["rawQuery"] = req.rawQuery;
    a["body"] = req.body;
    a["headers"] = req.headers;
    Answer(reply, 200, a);
    return true;
  }
  if (m == "PUT" && p == "/sim/delay") {
    // Clamped to 0 to 150000, so -5 counts as 0 and removes the delay, and 200000 becomes 150000.
    // The casts give min and max two arguments of one type.
    const long ms = std::min(std::max(req.json.get("ms", 0).asInt64(), Json::Int64(0)), Json::Int64(150000));
    // The key has to equal the method, a blank and the path exactly, as in "GET
    // /rest/topology/v3/nodes". The query string takes no part in it.
    const std::string key = req.json.get("method", "").asString() + " " + req.json.get("path", "").asString();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (ms == 0)
      g_delays.erase(key);
    else
      g_delays[key] = ms;
    Answer(reply, 200, Json::Value(Json::objectValue));
    return true;
  }
  long hold = 0;
  {
    // The time is copied and the lock released before the sleep. Sleeping under the lock would
    // stall the other requests, among them the one that ends the delay.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto d = g_delays.find(m + " " + p);
    if (d != g_delays.end()) hold = d->second;
  }
  if (hold > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hold));
  if (p.compare(0, 12, "/sim/status/") == 0) {
    // 12 is the length of "/sim/status/". A text that is no number reads as 0, which is out of
    // range and is answered with 400.
    const int status = std::atoi(p.c_str() + 12);
    Json::Value a(Json::objectValue);
    a["status"] = status;
    Answer(reply, status >= 200 && status <= 599 ? status : 400, a);
    return true;
  }
  if (m == "GET" && p == "/sim/text") {
    reply.contentType = "text/plain";
    reply.body = "this is no JSON";
    return true;
  }
  if (m == "GET" && p == "/sim/slow") {
    auto it = req.query.find("ms");
    const long ms = it == req.query.end() ? 0 : std::min(std::atol(it->second.c_str()), 30000L);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Answer(reply, 200, Json::Value(Json::objectValue));
    return true;
  }
  if (m == "GET" && p == "/sim/truncated") {
    reply.body = "{\"dataList\": [1, 2, 3";
    reply.truncateBy = 100;
    return true;
  }
  if (m == "GET" && p == "/sim/big") {
    auto it = req.query.find("bytes");
    // A negative count wraps to a huge unsigned value and is then refused by the limit of
    // 268435456 bytes.
    const size_t n = it == req.query.end() ? 0 : static_cast<size_t>(std::atoll(it->second.c_str()));
    if (n > (256u << 20)) {
      Answer(reply, 400, Error("at most 256 MiB"));
      return true;
    }
    reply.body = "{\"blob\": \"" + std::string(n, 'x') + "\"}";
    return true;
  }
  // Held until the function returns, so each request below sees and changes the tables as one
  // step. That includes CreateNes, UpdateNes and DeleteNes, which rely on it.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (m == "GET" && p == "/sim/http-log") {
    Json::Value a(Json::objectValue);
    a["requests"] = Json::Value(Json::arrayValue);
    for (const auto& r : g_log) a["requests"].append(r);
    Answer(reply, 200, a);
    return true;
  }
  static const std::string kTables = "/sim/emf/";
  if (p.compare(0, kTables.size(), kTables) == 0) {
    const std::string name = p.substr(kTables.size());
    if (m == "GET" && name == "states") {
      Answer(reply, 200, g_states);
      return true;
    }
    Json::Value* t = Table(name);
    if (t == nullptr) {
      Answer(reply, 404, Error("no table " + name));
    } else if (m == "GET") {
      Answer(reply, 200, *t);
    } else if (m == "PUT" && req.json.isArray()) {
      *t = req.json;
      Answer(reply, 200, Json::Value(Json::objectValue));
    } else {
      Answer(reply, 400, Error("PUT a JSON array"));
    }
    return true;
  }
  Json::Value filters, selector, list;
  if (m == "GET" && (p == "/rest/topology/v3/topoviews" || p == "/rest/topology/v3/nodes")) {
    // Returns true on failure as well, because the 400 is already in the reply and the request
    // counts as handled.
    if (!GetQuery(req, filters, selector, reply)) return true;
    if (!Select(p == "/rest/topology/v3/nodes" ? g_nodes : g_views, filters, selector, list, reply)) return true;
    Json::Value a(Json::objectValue);
    a["dataList"] = list;
    Answer(reply, 200, a);
    return true;
  }
  if (m == "POST" && p == "/rest/topology/v3/tsnodes") {
    // A missing body is accepted and selects every node with all its members.
    if (!req.json.isNull() && !req.json.isObject()) {
      Answer(reply, 400, Error("the body must be an object"));
      return true;
    }
    // Both members are texts that contain JSON and are parsed a second time here. An array given
    // directly is refused.
    if ((req.json.isMember("conditions") &&
         (!req.json["conditions"].isString() || !Parse(req.json["conditions"].asString(), filters))) ||
        (req.json.isMember("contentSelector") &&
         (!req.json["contentSelector"].isString() || !Parse(req.json["contentSelector"].asString(), selector)))) {
      Answer(reply, 400, Error("conditions and contentSelector are JSON texts"));
      return true;
    }
    // The path is added only when the selector names something. An empty selector already returns
    // every member, and adding "parentIdPath" to it would cut the answer down to that one.
    Json::Value withPath = selector;
    auto needPath = req.query.find("need-path");
    if (needPath != req.query.end() && needPath->second == "true" && withPath.isArray() && withPath.size() > 0)
      withPath.append("parentIdPath");
    if (!Select(g_nodes, filters, withPath, list, reply)) return true;
    Json::Value a(Json::objectValue);
    a["dataList"] = list;
    Answer(reply, 200, a);
    return true;
  }
  if (m == "POST" && p == "/rest/topology/v3/states") {
    Json::Value done(Json::arrayValue);
    for (const auto& s : req.json["objectStates"]) {
      const std::string id = s.get("resId", "").asString();
      // Entries without an id are not stored, and their absence from the answer tells the sender
      // so.
      if (id.empty()) continue;
      // Values are kept by resource and then by type: a second value of the same type replaces the
      // first, while other types of that resource remain.
      g_states[id][s.get("stateType", "").asString()] = s.get("stateValue", 0);
      Json::Value r(Json::objectValue);
      r["resId"] = id;
      done.append(r);
    }
    Json::Value a(Json::objectValue);
    a["objectStates"] = done;
    Answer(reply, 200, a);
    return true;
  }
  if (m == "GET" && p == "/rest/resource/v3/productnameInfos") {
    auto fn = req.query.find("feature-name"), fv = req.query.find("feature-value");
    Json::Value a(Json::objectValue);
    a["productNames"] = Json::Value(Json::arrayValue);
    for (const auto& rec : g_productNames) {
      // Starts as true when either parameter is absent, so every record passes. This also protects
      // the loop, which reads both iterators only while `pass` is false and both are therefore
      // valid.
      bool pass = fn == req.query.end() || fv == req.query.end();
      for (const auto& f : rec["feature"])
        if (!pass && f.get("featureName", "").asString() == fn->second &&
            f.get("featureValue", "").asString() == fv->second)
          pass = true;
      if (pass) a["productNames"].append(rec);
    }
    Answer(reply, 200, a);
    return true;
  }
  if (p == "/rest/resource/v2/nes/action/query-by-native-ids" && m == "POST") {
    QueryNesByNativeIds(req, reply);
    return true;
  }
  if (p == "/rest/resource/v2/nes" && m == "POST") {
    CreateNes(req, reply);
    return true;
  }
  if (p == "/rest/resource/v2/nes" && m == "PUT") {
    UpdateNes(req, reply);
    return true;
  }
  if (p == "/rest/resource/v2/nes/action/delete" && m == "PUT") {
    DeleteNes(req, reply);
    return true;
  }
  // Also reached when the path is known but the method is not, such as GET on
  // /rest/resource/v2/nes. The reply is untouched then.
  return false;
}

}  // namespace simir
