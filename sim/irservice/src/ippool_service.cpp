// The IP pool service stand-in.
//
//   GET /rest/ippoolservice/v1/ipv4pools?pageSize=N&pageNo=K
//       {"ipv4Pools": [{"rangeName", "isAutoAlloc", "poolInfo": {"startIP",
//       "endIP", "subnets": [{"fullPathName"}...]}, "subnets": (the same)}
//       ...]}: page K (from 1) of
//       N pools (default 100) in id order; a page past the end is empty.
//   GET /rest/ippoolservice/v1/ipv4pools/usage?ip=a@@b@@...
//       {"ipOccupyList": [{"ipaddr": a, "confState": "Configured" |
//       "Unconfigured", "poolId": "<id>"}...]}, one entry per asked address
//       inside a pool ("Configured" when the pool lists it as used);
//       addresses outside every pool are not listed.
//   PUT /sim/ippool/pools   [{"id", "name", "start", "end", "mask",
//                             "used": [addresses], "autoAlloc": 0|1,
//                             "subnets": [full path names, "" = root]}]
//                           replaces the table
//   PUT /sim/ippool/fault   {"mode": "" | "down" (503) | "badjson" |
//                             "nolist" (no "ipOccupyList") | "badentry"
//                             (an entry without "confState")}
//   POST /rest/ippoolservice/v1/ipv4pools {"ipv4Pools": [{"rangeName",
//       "isAutoAlloc", "poolInfo": {"startIP", "endIP"}, "subnets": null |
//       [{"resId", "name"}]}...]} adds the pools (ids "post-<n>") and answers
//       {"result": "success", "retCode": 0}; with the fault "refuse" it adds
//       nothing and answers {"result": "failed", "retCode": 1107316737}.
//   PUT /rest/ippoolservice/v1/ipv4pools {"ipv4Pools": [{the pool as POST
//       has it, "originPoolInfo": {"startIP", "endIP"}}...]} replaces the pool
//       of those present bounds (id and used addresses kept; none: the pool
//       is added); answers and faults as POST.
//   POST /rest/ippoolservice/v1/ipv4pools/actions/delete {"ipv4Pools":
//       [{"poolInfo": {"startIP", "endIP"}}...]} removes the pools of those
//       bounds (a pool not there: nothing to remove); answers and faults as
//       POST.
//   GET /rest/resource/v1/subnets/instances?conditions=[{"limit", "marker"},
//       {"simple": {"value": [names]}}] the subnets of those names, a page of
//       at most "limit" (the stand-in's own page size when smaller), with
//       "marker" and "isTruncated" while more follow.
//   POST /rest/resource/v2/nodes/action/query-parent-by-native-ids
//       [{"nativeId", "ownerId"}] → [{"resId", "parent": [{"name"}...]}], the
//       parents from the nearest up to the root.
//   PUT /sim/ippool/subnets  {"pageSize": n, "subnets": [{"name", "resId",
//                             "nativeId", "ownerId", "parents": [names,
//                             nearest first]}]} replaces the subnet table
//   GET /sim/ippool/requests  {"usage": n, "list": n, "lastQuery": "ip=...",
//                             "posts": [pools per POST], "posted": [pools],
//                             "changes": [pools per PUT], "deletions":
//                             [pools per delete],
//                             "subnetMarkers": [marker of each subnet page
//                             asked, "" for none], "parentQueries": n}
//   /sim/reset empties the tables and the faults.
// At start the subnet table holds the subnets of the network file (see
// IpPoolLoadNetworkSubnets).

#include "ippool_service.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace simir {
namespace {

struct Pool {
  std::string id, name, mask;
  uint32_t start = 0, end = 0;
  std::set<uint32_t> used;
  int autoAlloc = 0;
  std::vector<std::string> subnets;
};

std::mutex g_poolMutex;
std::vector<Pool> g_pools;  // in id order
std::string g_fault;
int g_usageCount = 0, g_listCount = 0;
std::string g_lastQuery;
Json::Value g_posts(Json::arrayValue), g_posted(Json::arrayValue);
Json::Value g_changes(Json::arrayValue), g_deletions(Json::arrayValue);  // pools per PUT, per delete

struct Subnet {
  std::string name, resId, nativeId;
  int ownerId = 0;
  std::vector<std::string> parents;
};
std::vector<Subnet> g_subnets;
size_t g_subnetPage = 1000;
Json::Value g_subnetMarkers(Json::arrayValue);
int g_parentQueries = 0;
int g_postSerial = 0;

Json::Value PoolJson(const Pool& p) {
  Json::Value v(Json::objectValue);
  v["rangeName"] = p.name;
  v["isAutoAlloc"] = p.autoAlloc;
  Json::Value& info = v["poolInfo"];
  info["startIP"] = IpText(p.start);
  info["endIP"] = IpText(p.end);
  info["subnets"] = Json::Value(Json::arrayValue);
  for (const std::string& s : p.subnets) {
    Json::Value e(Json::objectValue);
    e["fullPathName"] = s;
    info["subnets"].append(e);
  }
  v["subnets"] = info["subnets"];  // the pool service also lists them beside poolInfo
  return v;
}

void Error(Reply& reply, int status, const std::string& text) {
  Json::Value v(Json::objectValue);
  v["error"] = text;
  reply.status = status;
  reply.body = WriteJson(v);
}

// "a@@b@@c" into its pieces.
std::vector<std::string> SplitAt(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t at = text.find("@@", from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 2;
  }
  return out;
}

bool SetPools(const Json::Value& body, std::string& error) {
  std::vector<Pool> pools;
  const bool read = ReadPools(body, pools, error, [](const Json::Value& v, Pool& p, std::string& why) {
    p.name = v.get("name", p.id).asString();
    p.mask = v.get("mask", "255.255.255.252").asString();
    p.autoAlloc = v.get("autoAlloc", 0).asInt();
    if (v.isMember("subnets")) {
      for (const Json::Value& n : v["subnets"]) p.subnets.push_back(n.asString());
    } else {
      p.subnets.push_back("");
    }
    if (p.id.empty() || !ParseIp(v.get("start", "").asString(), p.start) ||
        !ParseIp(v.get("end", "").asString(), p.end) || p.end < p.start) {
      why = "a pool needs an id and a start address not above its end";
      return false;
    }
    for (const Json::Value& u : v["used"]) {
      uint32_t ip = 0;
      if (!ParseIp(u.asString(), ip) || ip < p.start || ip > p.end) {
        why = "a used address lies outside its pool";
        return false;
      }
      p.used.insert(ip);
    }
    return true;
  });
  if (!read) return false;
  std::sort(pools.begin(), pools.end(), [](const Pool& a, const Pool& b) { return a.id < b.id; });
  g_pools = pools;
  return true;
}

}  // namespace

namespace {

bool SetSubnets(const Json::Value& body, std::string& error) {
  if (!body.isObject() || !body["subnets"].isArray()) {
    error = "an object with an array \"subnets\" is expected";
    return false;
  }
  std::vector<Subnet> out;
  for (const Json::Value& v : body["subnets"]) {
    Subnet s;
    s.name = v.get("name", "").asString();
    s.resId = v.get("resId", "").asString();
    s.nativeId = v.get("nativeId", "").asString();
    s.ownerId = v.get("ownerId", 0).asInt();
    for (const Json::Value& n : v["parents"]) s.parents.push_back(n.asString());
    if (s.name.empty() || s.resId.empty()) {
      error = "a subnet needs a name and a resId";
      return false;
    }
    out.push_back(s);
  }
  const int page = body.get("pageSize", 1000).asInt();
  g_subnetPage = page > 0 ? static_cast<size_t>(page) : 1000;
  g_subnets = out;
  return true;
}

}  // namespace

void IpPoolLoadNetworkSubnets(const Json::Value& subnets) {
  // Each subnet of the network under the root: resource id its subnet id,
  // native id "SUBNET=<id>", parents from its parent up to "Root".
  std::map<uint64_t, const Json::Value*> byId;
  for (const Json::Value& n : subnets)
    if (n.isObject() && n["subnetID"].isIntegral()) byId[n["subnetID"].asUInt64()] = &n;
  Json::Value body(Json::objectValue);
  body["subnets"] = Json::Value(Json::arrayValue);
  for (const auto& [id, n] : byId) {
    Json::Value e(Json::objectValue);
    e["name"] = (*n)["name"].asString();
    e["resId"] = std::to_string(id);
    e["nativeId"] = "SUBNET=" + std::to_string(id);
    e["ownerId"] = 100;
    e["parents"] = Json::Value(Json::arrayValue);
    std::set<uint64_t> seen{id};
    for (const Json::Value* at = n; at->isMember("parentID");) {
      const auto up = byId.find((*at)["parentID"].asUInt64());
      if (up == byId.end() || !seen.insert(up->first).second) break;
      e["parents"].append((*up->second)["name"].asString());
      at = up->second;
    }
    e["parents"].append("Root");
    body["subnets"].append(e);
  }
  std::string error;
  std::lock_guard<std::mutex> lock(g_poolMutex);
  SetSubnets(body, error);
}

namespace {

// The bounds of a "poolInfo"-like member: false when it has none.
bool ReadBounds(const Json::Value& info, uint32_t& start, uint32_t& end) {
  return info.isObject() && ParseIp(info.get("startIP", "").asString(), start) &&
         ParseIp(info.get("endIP", "").asString(), end) && start <= end;
}

// A pool object of a POST or PUT: name, kind, bounds, subnets (by name).
bool ReadPostedPool(const Json::Value& v, Pool& p) {
  p.name = v.get("rangeName", "").asString();
  p.autoAlloc = v.get("isAutoAlloc", 0).asInt();
  if (!ReadBounds(v["poolInfo"], p.start, p.end)) return false;
  p.mask = "255.255.255.252";
  for (const Json::Value& n : v["subnets"]) p.subnets.push_back(n.get("name", "").asString());
  return true;
}

std::vector<Pool>::iterator PoolAt(uint32_t start, uint32_t end) {
  return std::find_if(g_pools.begin(), g_pools.end(),
                      [&](const Pool& p) { return p.start == start && p.end == end; });
}

// POST adds the pools, PUT replaces the pool of each object's
// "originPoolInfo" bounds (its id and used addresses kept; a pool it does not
// find is added), the delete action removes the pools of the "poolInfo"
// bounds (none found: nothing to remove). Every pool of the body is checked
// before the table changes.
void ChangePools(const Request& req, const std::string& how, Reply& reply) {
  const Json::Value& list = req.json.isObject() ? req.json["ipv4Pools"] : Json::Value::nullSingleton();
  if (!list.isArray()) {
    Error(reply, 400, "a body {\"ipv4Pools\": [...]} is expected");
    return;
  }
  Json::Value& log = how == "add" ? g_posts : how == "change" ? g_changes : g_deletions;
  log.append(list.size());
  Json::Value answer(Json::objectValue);
  if (g_fault == "refuse") {
    answer["result"] = "failed";
    answer["retCode"] = Json::UInt64(1107316737);
    Json200(reply, answer);
    return;
  }
  std::vector<Pool> pools(list.size());
  std::vector<std::pair<uint32_t, uint32_t>> origins(list.size());
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& v = list[i];
    const bool ok = how == "delete" ? ReadBounds(v["poolInfo"], origins[i].first, origins[i].second)
                                    : ReadPostedPool(v, pools[i]) &&
                                          (how == "add" ||
                                           ReadBounds(v["originPoolInfo"], origins[i].first, origins[i].second));
    if (!ok) {
      Error(reply, 400,
            how == "change" ? "a pool needs poolInfo and originPoolInfo with startIP and endIP"
                            : "a pool needs poolInfo with startIP and endIP");
      return;
    }
  }
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    if (how == "add") g_posted.append(list[i]);
    const auto at = how == "add" ? g_pools.end() : PoolAt(origins[i].first, origins[i].second);
    if (how == "delete") {
      if (at != g_pools.end()) g_pools.erase(at);
      continue;
    }
    Pool& p = pools[i];
    if (at != g_pools.end()) {
      p.id = at->id;
      for (uint32_t ip : at->used)
        if (ip >= p.start && ip <= p.end) p.used.insert(ip);
      *at = p;
      continue;
    }
    p.id = "post-" + std::to_string(++g_postSerial);
    g_pools.push_back(p);
  }
  std::sort(g_pools.begin(), g_pools.end(), [](const Pool& a, const Pool& b) { return a.id < b.id; });
  answer["result"] = "success";
  answer["retCode"] = 0;
  Json200(reply, answer);
}

void SubnetInstances(const Request& req, Reply& reply) {
  auto c = req.query.find("conditions");
  Json::Value conditions;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(c == req.query.end() ? std::string() : c->second);
  if (c == req.query.end() || !Json::parseFromStream(b, in, &conditions, &errs) || !conditions.isArray() ||
      conditions.size() != 2) {
    Error(reply, 400, "conditions must be a JSON array of two objects");
    return;
  }
  const Json::Value& paging = conditions[0];
  const std::string marker = paging.get("marker", "").asString();
  g_subnetMarkers.append(marker);
  size_t limit = static_cast<size_t>(std::max(1, paging.get("limit", 1000).asInt()));
  limit = std::min(limit, g_subnetPage);
  std::set<std::string> names;
  for (const Json::Value& n : conditions[1]["simple"]["value"]) names.insert(n.asString());
  std::vector<const Subnet*> hits;
  for (const Subnet& s : g_subnets)
    if (names.count(s.name) != 0) hits.push_back(&s);
  const size_t from = marker.empty() ? 0 : static_cast<size_t>(std::atol(marker.c_str()));
  Json::Value out(Json::objectValue);
  out["objList"] = Json::Value(Json::arrayValue);
  for (size_t i = from; i < hits.size() && i < from + limit; ++i) {
    Json::Value e(Json::objectValue);
    e["name"] = hits[i]->name;
    e["resId"] = hits[i]->resId;
    e["nativeId"] = hits[i]->nativeId;
    e["ownerId"] = hits[i]->ownerId;
    out["objList"].append(e);
  }
  const bool more = from + limit < hits.size();
  out["isTruncated"] = more;
  out["marker"] = more ? std::to_string(from + limit) : std::string();
  Json200(reply, out);
}

void ParentNodes(const Request& req, Reply& reply) {
  ++g_parentQueries;
  if (!req.json.isArray()) {
    Error(reply, 400, "an array of {nativeId, ownerId} is expected");
    return;
  }
  Json::Value out(Json::arrayValue);
  for (const Json::Value& q : req.json) {
    for (const Subnet& s : g_subnets) {
      if (s.nativeId != q.get("nativeId", "").asString() || s.ownerId != q.get("ownerId", -2).asInt()) continue;
      Json::Value e(Json::objectValue);
      e["resId"] = s.resId;
      e["parent"] = Json::Value(Json::arrayValue);
      for (const std::string& n : s.parents) {
        Json::Value p(Json::objectValue);
        p["name"] = n;
        e["parent"].append(p);
      }
      out.append(e);
    }
  }
  Json200(reply, out);
}

}  // namespace

void IpPoolReset() {
  std::lock_guard<std::mutex> lock(g_poolMutex);
  g_posts = Json::Value(Json::arrayValue);
  g_posted = Json::Value(Json::arrayValue);
  g_changes = Json::Value(Json::arrayValue);
  g_deletions = Json::Value(Json::arrayValue);
  g_subnets.clear();
  g_subnetPage = 1000;
  g_subnetMarkers = Json::Value(Json::arrayValue);
  g_parentQueries = 0;
  g_postSerial = 0;
  g_pools.clear();
  g_fault.clear();
  g_usageCount = g_listCount = 0;
  g_lastQuery.clear();
}

bool IpPoolHandle(const Request& req, Reply& reply) {
  static const std::string kBase = "/rest/ippoolservice/v1/ipv4pools";
  const bool usage = req.path == kBase + "/usage";
  const bool list = req.path == kBase;
  const bool deletion = req.path == kBase + "/actions/delete";
  const bool control = req.path.compare(0, 12, "/sim/ippool/") == 0;
  const bool subnets = req.path == "/rest/resource/v1/subnets/instances";
  const bool parents = req.path == "/rest/resource/v2/nodes/action/query-parent-by-native-ids";
  if (!usage && !list && !deletion && !control && !subnets && !parents) return false;
  std::lock_guard<std::mutex> lock(g_poolMutex);
  if (subnets || parents) {
    if (req.method != (subnets ? "GET" : "POST")) {
      Error(reply, 405, subnets ? "only GET" : "only POST");
    } else if (subnets) {
      SubnetInstances(req, reply);
    } else {
      ParentNodes(req, reply);
    }
    return true;
  }
  if ((list && (req.method == "POST" || req.method == "PUT")) || deletion) {
    if (deletion && req.method != "POST") {
      Error(reply, 405, "only POST");
    } else if (g_fault == "down") {
      Error(reply, 503, "pool service unavailable");
    } else {
      ChangePools(req, deletion ? "delete" : req.method == "PUT" ? "change" : "add", reply);
    }
    return true;
  }
  if (control) {
    if (req.method == "PUT" && req.path == "/sim/ippool/pools") {
      std::string error;
      if (!SetPools(req.json, error)) {
        Error(reply, 400, error);
        return true;
      }
      Json200(reply, Json::Value(Json::objectValue));
    } else if (req.method == "PUT" && req.path == "/sim/ippool/fault") {
      g_fault = req.json.isObject() ? req.json.get("mode", "").asString() : std::string();
      Json200(reply, Json::Value(Json::objectValue));
    } else if (req.method == "GET" && req.path == "/sim/ippool/requests") {
      Json::Value v(Json::objectValue);
      v["usage"] = g_usageCount;
      v["list"] = g_listCount;
      v["lastQuery"] = g_lastQuery;
      v["posts"] = g_posts;
      v["posted"] = g_posted;
      v["changes"] = g_changes;
      v["deletions"] = g_deletions;
      v["subnetMarkers"] = g_subnetMarkers;
      v["parentQueries"] = g_parentQueries;
      Json200(reply, v);
    } else if (req.method == "PUT" && req.path == "/sim/ippool/subnets") {
      std::string error;
      if (!SetSubnets(req.json, error)) {
        Error(reply, 400, error);
        return true;
      }
      Json200(reply, Json::Value(Json::objectValue));
    } else {
      Error(reply, 404, "no such control");
    }
    return true;
  }
  if (req.method != "GET") {
    Error(reply, 405, "only GET");
    return true;
  }
  if (g_fault == "down") {
    Error(reply, 503, "pool service unavailable");
    return true;
  }
  if (list) {
    ++g_listCount;
    long size = 100, page = 1;
    auto n = req.query.find("pageSize");
    if (n != req.query.end()) size = std::atol(n->second.c_str());
    auto k = req.query.find("pageNo");
    if (k != req.query.end()) page = std::atol(k->second.c_str());
    if (size <= 0 || size > 1000 || page <= 0) {
      Error(reply, 400, "pageSize must be 1 to 1000 and pageNo at least 1");
      return true;
    }
    Json::Value out(Json::objectValue);
    Json::Value& pools = out["ipv4Pools"];
    pools = Json::Value(Json::arrayValue);
    const size_t first = static_cast<size_t>((page - 1) * size);
    for (size_t i = first; i < g_pools.size() && i < first + static_cast<size_t>(size); ++i)
      pools.append(PoolJson(g_pools[i]));
    Json200(reply, out);
    return true;
  }
  ++g_usageCount;
  g_lastQuery = req.rawQuery;
  auto q = req.query.find("ip");
  if (q == req.query.end() || q->second.empty()) {
    Error(reply, 400, "the ip parameter is required");
    return true;
  }
  if (g_fault == "badjson") {
    reply.status = 200;
    reply.body = "{\"ipOccupyList\": [";
    return true;
  }
  Json::Value out(Json::objectValue);
  if (g_fault == "nolist") {
    Json200(reply, out);
    return true;
  }
  Json::Value& occupy = out["ipOccupyList"];
  occupy = Json::Value(Json::arrayValue);
  for (const std::string& text : SplitAt(q->second)) {
    uint32_t ip = 0;
    if (!ParseIp(text, ip)) {
      Error(reply, 400, "not an IPv4 address: " + text);
      return true;
    }
    for (const Pool& p : g_pools) {
      if (ip < p.start || ip > p.end) continue;
      Json::Value e(Json::objectValue);
      e["ipaddr"] = text;
      if (g_fault != "badentry") e["confState"] = p.used.count(ip) != 0 ? "Configured" : "Unconfigured";
      e["poolId"] = p.id;
      occupy.append(e);
      break;
    }
  }
  Json200(reply, out);
  return true;
}

}  // namespace simir
