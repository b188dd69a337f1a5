/*
 * Answers REST requests about NEs, their IP interfaces and their IS registrations from in-memory
 * tables that a test fills. The peer passes each request to Serve, which picks a handler by method
 * and path, with or without a leading "/rest". Setters and handlers run on different threads and
 * share m_mutex; each built-in handler holds it for its whole request, so an answer shows one
 * consistent state. Serve must therefore not hold it when calling them, as the mutex is not
 * recursive. The three query handlers look at the failure mode before they parse anything, so it
 * applies to malformed requests too.
 */
#include "ResourceService.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "ZetoRunProgram.h"

namespace tolva_sim {

ResourceService::ResourceService(const std::string& workDir) : m_peer(true, workDir) {
  // The peer already listens while the members after it are being built and answers 404 until this
  // line. Setting the handler in the body means Serve never meets unfinished members.
  m_peer.SetHandler([this](const RestPeer::Request& r) { return Serve(r); });
}

// Such an NE has no type, address or name, so native id queries answer it without those members
// and a "typeId" condition never finds it.
void ResourceService::AddNe(uint32_t id) {
  Ne ne;
  ne.id = id;
  AddNe(ne);
}

void ResourceService::AddNe(const Ne& ne) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An NE with the same id is replaced as a whole, not merged.
  m_nes[ne.id] = ne;
}

void ResourceService::SetInstancesPageSize(int size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_instancesPageSize = size > 0 ? size : 1000;
}

void ResourceService::FailPropertyQueries(bool fail) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failProperties = fail;
}

void ResourceService::FailIsCalls(const std::string& kind, int n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces what is left of an earlier count; 0 stops the failures. ServeIs counts it down.
  m_isFailures[kind] = n;
}

std::vector<std::string> ResourceService::IsCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_isCalls;
}

std::map<uint64_t, ResourceService::IsNe> ResourceService::IsNes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_isNes;
}

void ResourceService::AnswerInstancesWith(int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_instancesAnswer = {status, body};
}

void ResourceService::AnswerByNativeIdsWith(int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_byNativeIdsAnswer = {status, body};
}

void ResourceService::SetOtherHandler(RestPeer::Handler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_other = std::move(handler);
}

// Touches only the resource store; a registration of the same id in m_isNes stays.
void ResourceService::RemoveNe(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nes.erase(id);
}

// Only the interface, native id and instances queries look at the mode. IS calls and the other
// handler answer as usual.
void ResourceService::SetMode(Mode m) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mode = m;
}

namespace {

// Output of a program run with an argument vector (no shell); false when it
// did not run, hung (30 s) or ended with a failure.
bool RunForOutput(const std::vector<std::string>& argv, std::string& out) {
  ZetoRunOptions options;
  options.output = &out;
  options.timeoutMs = 30000;
  return ZetoRunProgram(argv, options) == 0;
}

// "<numeric oid> <value>" lines under `base`: the rest of the oid after
// base and the value without quotes.
std::vector<std::pair<std::string, std::string>> WalkLines(const std::string& text, const std::string& base) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t sp = line.find(' ');
    // The added dot keeps a base ending in ".1" from also matching an oid that goes on with ".10".
    if (sp == std::string::npos || line.compare(0, base.size() + 1, base + ".") != 0) continue;
    std::string value = line.substr(sp + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    out.emplace_back(line.substr(base.size() + 1, sp - base.size() - 1), value);
  }
  return out;
}

// Text that is no number or does not fit an int gives 0, and trailing text is ignored: "5x" gives
// 5.
int ToInt(const std::string& s) {
  try {
    return std::stoi(s);
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Both walks and the join run without the lock, so a slow agent does not stall requests. If either
// walk fails, -1 is returned and the NE's earlier interfaces stay.
int ResourceService::WalkSnmpAgent(uint32_t devId, const std::string& host, int port, const std::string& community) {
  const std::string agent = "udp:" + host + ":" + std::to_string(port);
  auto walk = [&](const std::string& oid, std::string& out) {
    // The -O options give numeric oids, no type or "=", and enums as numbers, the form WalkLines
    // and ToInt need; a status printed as "up" would become 0. Each request waits 1 s and is
    // retried once.
    return RunForOutput(
        {"snmpbulkwalk", "-v2c", "-c", community, "-On", "-Oq", "-Oe", "-t", "1", "-r", "1", "-m", "", agent, oid},
        out);
  };
  const std::string ifTable = ".1.3.6.1.2.1.2.2.1";
  const std::string ipAddrTable = ".1.3.6.1.2.1.4.20.1";
  std::string ifText, ipText;
  if (!walk(ifTable, ifText) || !walk(ipAddrTable, ipText)) return -1;
  std::map<int, IpIf> byIndex;
  // The rest of the oid is column.index, so "2.5" is column 2 of interface 5. A walk returns the
  // table column by column, so a row is created at its first value and filled in by later lines.
  for (const auto& [rest, value] : WalkLines(ifText, ifTable)) {
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) continue;
    const int column = ToInt(rest.substr(0, dot));
    const int index = ToInt(rest.substr(dot + 1));
    IpIf& i = byIndex[index];
    i.devId = devId;
    i.ifIndex = index;
    // These are ifDescr, ifType, ifAdminStatus and ifOperStatus; other columns are passed over.
    if (column == 2) i.descr = value;
    if (column == 3) i.ifType = ToInt(value);
    if (column == 7) i.adminStatus = ToInt(value);
    if (column == 8) i.operStatus = ToInt(value);
  }
  // ipAddrTable rows are indexed by the address: column 2 its interface,
  // column 3 its mask.
  std::map<std::string, std::pair<int, std::string>> addrs;
  for (const auto& [rest, value] : WalkLines(ipText, ipAddrTable)) {
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) continue;
    const int column = ToInt(rest.substr(0, dot));
    const std::string addr = rest.substr(dot + 1);
    if (column == 2) addrs[addr].first = ToInt(value);
    if (column == 3) addrs[addr].second = value;
  }
  for (const auto& [addr, a] : addrs) {
    auto it = byIndex.find(a.first);
    // An interface keeps one address, the first in text order since addrs is sorted by text.
    // Addresses of interfaces missing from ifTable are dropped.
    if (it == byIndex.end() || !it->second.ip.empty()) continue;
    it->second.ip = addr;
    it->second.mask = a.second;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Removing and adding under one lock means a request sees either the old set or the new one,
  // never a mix.
  m_ipIfs.erase(std::remove_if(m_ipIfs.begin(), m_ipIfs.end(), [devId](const IpIf& i) { return i.devId == devId; }),
                m_ipIfs.end());
  for (const auto& [index, i] : byIndex) m_ipIfs.push_back(i);
  // Interfaces without an address count too.
  return static_cast<int>(byIndex.size());
}

void ResourceService::AddIpIf(const IpIf& ipIf) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Nothing is checked for duplicates, and a later walk of the same NE removes what was added
  // here.
  m_ipIfs.push_back(ipIf);
}

void ResourceService::SetIpIfPageSize(int size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pageSize = size > 0 ? size : 1000;
}

void ResourceService::SetStuckPage(bool stuck) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the reported page number changes; the entries are still those of the page asked for.
  m_stuckPage = stuck;
}

void ResourceService::SetTextDevId(uint32_t devId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Holds a single NE, so a second call replaces the first.
  m_textDevId = devId;
}

// Interfaces of the asked NEs, in stored order, one page of them.
RestPeer::Answer ResourceService::ServeIpIf(const RestPeer::Request& req) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mode == HTTP_500) return {500, R"({"error": "internal"})"};
  if (m_mode == NOT_JSON) return {200, "<html>not json</html>"};
  Json::Value body;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(req.body);
  if (!Json::parseFromStream(b, in, &body, &errs) || !body.isObject() || !body["devIds"].isArray())
    return {400, R"({"error": "bad request"})"};
  std::vector<uint32_t> ids;
  // Ids sent as text or as negative numbers are skipped without an error.
  for (const Json::Value& id : body["devIds"])
    if (id.isUInt()) ids.push_back(id.asUInt());
  // The pointers go into m_ipIfs and are valid only because the lock is held until the answer is
  // built.
  std::vector<const IpIf*> hits;
  for (const IpIf& i : m_ipIfs)
    if (std::find(ids.begin(), ids.end(), i.devId) != ids.end()) hits.push_back(&i);
  const int asked = body["pageSize"].isInt() ? body["pageSize"].asInt() : 1000;
  // The smaller of the asked and the configured size, but at least 1, which keeps the division
  // below from dividing by zero.
  const int size = std::max(1, std::min(asked, m_pageSize));
  const int pageNo = body["pageNo"].isInt() ? std::max(1, body["pageNo"].asInt()) : 1;
  // Rounds up: 5 hits at size 2 give (5 + 2 - 1) / 2 = 3 pages. No hits still count as one page.
  const int total =
      std::max(1, static_cast<int>((hits.size() + static_cast<size_t>(size) - 1) / static_cast<size_t>(size)));
  Json::Value out(Json::objectValue);
  out["objList"] = Json::Value(Json::arrayValue);
  // Page 3 at size 2 covers indexes 4 and 5, so of 5 hits only the last is sent. A page past the
  // end gives an empty list, not an error.
  for (size_t k = static_cast<size_t>(pageNo - 1) * static_cast<size_t>(size);
       k < hits.size() && k < static_cast<size_t>(pageNo) * static_cast<size_t>(size); ++k) {
    const IpIf& i = *hits[k];
    Json::Value e(Json::objectValue);
    if (i.devId == m_textDevId)
      e["devid"] = std::to_string(i.devId);
    else
      e["devid"] = i.devId;
    e["uIfAdminStat"] = i.adminStatus;
    e["iIfIndex"] = i.ifIndex;
    e["uIfOperStat"] = i.operStatus;
    e["iIfType"] = i.ifType;
    e["szIfIPAddr"] = i.ip;
    e["szIfIPMask"] = i.mask;
    e["szPortDescr"] = i.descr;
    out["objList"].append(e);
  }
  out["currentPage"] = m_stuckPage ? 1 : pageNo;
  out["totalPageNo"] = total;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return {200, Json::writeString(w, out)};
}

namespace {

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

bool ParseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  return Json::parseFromStream(b, in, &out, &errs);
}

// The number after the first "=" of an FDN; false when there is none.
bool FdnId(const std::string& fdn, uint32_t& id) {
  // "NE=42" gives 42. The text before "=" is not checked, and a second "=" is refused as a
  // non-digit.
  const size_t eq = fdn.find('=');
  if (eq == std::string::npos || eq + 1 >= fdn.size()) return false;
  const std::string num = fdn.substr(eq + 1);
  // At most 10 digits, so stoull cannot overflow; the next check then refuses values above
  // 4294967295.
  if (num.find_first_not_of("0123456789") != std::string::npos || num.size() > 10) return false;
  const unsigned long long n = std::stoull(num);
  if (n > 0xFFFFFFFFull) return false;
  id = static_cast<uint32_t>(n);
  return true;
}

// The FDN the resource service gives an NE id.
std::string Fdn(uint32_t id) { return "NE=" + std::to_string(id); }

}  // namespace

// NEs by native id; "contentSelector" says which members the caller wants,
// members an NE has no value for are left out.
RestPeer::Answer ResourceService::ServeByNativeIds(const RestPeer::Request& req) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mode == HTTP_500) return {500, R"({"error": "internal"})"};
  if (m_mode == NOT_JSON) return {200, "<html>not json</html>"};
  if (m_byNativeIdsAnswer.status != 0) return m_byNativeIdsAnswer;
  Json::Value body;
  if (!ParseJson(req.body, body) || !body.isObject() || !body["nativeIds"].isArray())
    return {400, R"({"error": "bad request"})"};
  // The selection only decides whether FailPropertyQueries applies. The answer carries each member
  // the NE has a value for, selected or not.
  std::set<std::string> selected;
  for (const Json::Value& c : body["contentSelector"])
    if (c.isString()) selected.insert(c.asString());
  if (m_failProperties && selected.count("typeId") != 0) return {500, R"({"error": "internal"})"};
  Json::Value out(Json::arrayValue);
  for (const Json::Value& one : body["nativeIds"]) {
    // Malformed and unknown ids are left out without an error, so the answer can be shorter than
    // the question. Callers match entries by "nativeId", which is returned as it was sent.
    if (!one.isObject() || !one["nativeId"].isString()) continue;
    const std::string fdn = one["nativeId"].asString();
    uint32_t id = 0;
    if (!FdnId(fdn, id)) continue;
    auto it = m_nes.find(id);
    if (it == m_nes.end()) continue;
    const Ne& n = it->second;
    Json::Value ne(Json::objectValue);
    ne["nativeId"] = fdn;
    ne["ownerId"] = 100;
    if (!n.ip.empty()) ne["ipAddress"] = n.ip;
    if (!n.name.empty()) ne["name"] = n.name;
    // Sent as decimal text: type 2, version 3 is 2 * 65536 + 3, so "131075".
    if (n.typeId != 0) ne["typeId"] = std::to_string(n.typeId);
    out.append(ne);
  }
  return {200, Compact(out)};
}

// GET instances: NEs whose "typeId" or "nativeId" equals the condition's
// value, "limit" a page (at most the stand-in's page size), paged by marker
// (the index of the next NE) while "isTruncated" is "true".
RestPeer::Answer ResourceService::ServeInstances(const RestPeer::Request& req) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mode == HTTP_500) return {500, R"({"error": "internal"})"};
  if (m_mode == NOT_JSON) return {200, "<html>not json</html>"};
  if (m_instancesAnswer.status != 0) return m_instancesAnswer;
  Json::Value cond;
  // Only the first condition is used; further ones are ignored. One must look like {"simple":
  // {"name": "nativeId", "value": "NE=7"}}.
  if (!ParseJson(QueryParam(req.query, "conditions"), cond) || !cond.isArray() || cond.empty() || !cond[0].isObject() ||
      !cond[0]["simple"].isObject())
    return {400, R"({"error": "bad conditions"})"};
  const Json::Value& simple = cond[0]["simple"];
  const std::string name = simple["name"].asString();
  const std::string value = simple["value"].isString() ? simple["value"].asString() : simple["value"].toStyledString();
  std::vector<const Ne*> hits;
  // The map yields NEs in ascending id order, so a marker keeps its meaning between pages while
  // the table is unchanged.
  for (const auto& [id, ne] : m_nes) {
    if (name == "typeId" && ne.typeId != 0 && std::to_string(ne.typeId) == value) hits.push_back(&ne);
    if (name == "nativeId" && Fdn(id) == value) hits.push_back(&ne);
  }
  int limit = 1000;
  // A limit that is no number becomes 0 in ToInt and is then raised to 1.
  if (const std::string l = QueryParam(req.query, "limit"); !l.empty()) limit = std::max(1, ToInt(l));
  const size_t size = static_cast<size_t>(std::min(limit, m_instancesPageSize));
  size_t from = 0;
  if (const std::string m = QueryParam(req.query, "marker"); !m.empty()) from = static_cast<size_t>(ToInt(m));
  Json::Value out(Json::objectValue);
  out["objList"] = Json::Value(Json::arrayValue);
  for (size_t k = from; k < hits.size() && k < from + size; ++k) {
    Json::Value e(Json::objectValue);
    e["nativeId"] = Fdn(hits[k]->id);
    out["objList"].append(e);
  }
  // With 5 hits and size 2 the pages start at 0, 2 and 4: the first two return markers "2" and
  // "4", and the third is the last since 4 + 2 is not below 5.
  const bool more = from + size < hits.size();
  out["isTruncated"] = more ? "true" : "false";
  if (more) out["marker"] = std::to_string(from + size);
  return {200, Compact(out)};
}

// IS registration: id allocation, creation, the deleting mark and deletion;
// the next calls of a kind may be set to fail.
RestPeer::Answer ResourceService::ServeIs(const RestPeer::Request& req) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string kind;
  const std::string base = "/svc/neam/v2/ne";
  // Method and path must both fit, and the path has to come without "/rest", as Serve passes it.
  // Other combinations get 404 and are not recorded.
  if (req.method == "POST" && req.path == base + "/allocid") kind = "allocid";
  if (req.method == "POST" && req.path == base) kind = "create";
  if (req.method == "PUT" && req.path == base + "/deleting") kind = "deleting";
  if (req.method == "DELETE" && req.path == base) kind = "delete";
  if (kind.empty()) return {404, "{}"};
  Json::Value body;
  uint64_t devId = 0;
  if (kind == "allocid" || kind == "create") {
    if (!ParseJson(req.body, body) || !body.isObject() || !body["devid"].isIntegral())
      return {400, R"({"errors": [{"code": "400", "message": "bad key"}]})"};
    devId = body["devid"].asUInt64();
  } else {
    const std::string id = QueryParam(req.query, "devid");
    // The digit check keeps signs and letters away from stoull, which would accept a minus or
    // throw on plain text.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
      return {400, R"({"errors": [{"code": "400", "message": "bad devid"}]})"};
    devId = std::stoull(id);
  }
  // Recorded before the failure check, so IsCalls also lists refused calls, but not those already
  // answered 400.
  m_isCalls.push_back(kind + " " + std::to_string(devId));
  // A reference into the map, so the decrement is kept: a count of 2 refuses two calls and lets
  // the third through.
  if (int& fail = m_isFailures[kind]; fail > 0) {
    --fail;
    return {500, R"({"errors": [{"code": "IS-500", "message": "refused by the test"}]})"};
  }
  if (kind == "allocid") {
    Json::Value out(Json::objectValue);
    // Ids run 1, 2, 3 and do not depend on the "devid" sent. Allocating registers nothing, and a
    // refused call uses up no id.
    out["devid"] = Json::UInt64(m_nextIsId++);
    return {200, Compact(out)};
  }
  if (kind == "create") {
    IsNe ne;
    ne.devId = devId;
    ne.name = body["name"].asString();
    ne.ip = body["ip"].asString();
    ne.key = body["key"].asString();
    ne.devType = body["devtype"].asUInt();
    ne.ownerType = body["ownertype"].asInt();
    ne.ownerHandle = body["ownerhandle"].asInt();
    // Creating an existing id replaces the entry and so clears its deleting mark. Whether the id
    // was ever allocated is not checked.
    m_isNes[devId] = ne;
    return {201, "{}"};
  }
  // Only "deleting" and "delete" get here, and both need a registered NE. Deletion does not
  // require the mark to be set first.
  auto it = m_isNes.find(devId);
  if (it == m_isNes.end()) return {404, R"({"errors": [{"code": "404", "message": "no such NE"}]})"};
  if (kind == "deleting") {
    it->second.deleting = true;
    return {200, "{}"};
  }
  m_isNes.erase(it);
  return {200, "{}"};
}

RestPeer::Answer ResourceService::Serve(const RestPeer::Request& req) {
  const std::string ipIfPath = "/gnldev/v1/devipifinfo/instances";
  if (req.method == "POST" && (req.path == ipIfPath || req.path == "/rest" + ipIfPath)) return ServeIpIf(req);
  const std::string path = "/resource/v2/nes/action/query-by-native-ids";
  if (req.method == "POST" && (req.path == path || req.path == "/rest" + path)) return ServeByNativeIds(req);
  const std::string instances = "/resource/v1/networkelements/instances";
  if (req.method == "GET" && (req.path == instances || req.path == "/rest" + instances)) return ServeInstances(req);
  // ServeIs compares bare paths, so it gets a copy with any "/rest" removed. These paths go to it
  // whatever the method, while a wrong method on the three query paths above falls through to the
  // other handler.
  for (const char* is : {"/svc/neam/v2/ne", "/svc/neam/v2/ne/allocid", "/svc/neam/v2/ne/deleting"}) {
    if (req.path != is && req.path != std::string("/rest") + is) continue;
    RestPeer::Request r = req;
    r.path = is;
    return ServeIs(r);
  }
  RestPeer::Handler other;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied under the lock and called without it, so the handler may call setters such as AddNe
    // without a deadlock.
    other = m_other;
  }
  if (other) return other(req);
  return {404, "{}"};
}

}  // namespace tolva_sim
