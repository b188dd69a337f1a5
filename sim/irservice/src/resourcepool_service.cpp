// The resource-pool service stand-in.
//
// Pools: PUT /sim/resourcepool/pools [{"id", "type": "LINKIP" | "LSRID" |
// "NEMGMTIP", "start", "end", "netmask" (prefix length, default 30 for
// LINKIP and 32 otherwise), "subnets": [subnet ids]}] replaces the pools and
// empties the held addresses. A held address: ip, pool, fdn, type, state
// ("allocated", "preallocated", "occupied").
//
//   POST /rest/resourcepool/v1/ipv4allocate/action/allocate
//        {"allocateType", "allocateObjs": [[{"allocateType", "fdn"} | null,
//        ...]...]} → {"result": {"retCode", "errors": [{"errorCode",
//        "errObj"}]}, "ipInfos": [[{"id", "allocateType", "fdn", "ip",
//        "netmask"}...]...]}. LINKIP pairs take the two hosts of one free /30
//        block of a LINKIP pool; LSRID takes the next free address of an
//        LSRID pool. An object that holds an address of the type already
//        gets it again. No pool: 100; pool full: 105.
//   POST .../action/preallocate {"allocateType", "allocatePoolID"?,
//        "allocateSubnet", "allocateNum"}: from a pool of the type serving
//        the subnet (or the named pool); answer as for allocate, the objects
//        named "prealloc-<n>".
//   POST .../action/occupy {"occupyObjs": [{"allocateType", "fdn", "ip"}],
//        "isForce"?, "allocateType"} → {"retCode", "errors": [{"errorCode",
//        "errObj": ip}]}: an address held for another object is refused with
//        4001 unless forced; an address outside every pool with 4002.
//   POST .../action/release {"ipInfos": [{"allocateType", "fdn", "ip",
//        "netmask"}]} → {"retCode", "errors": [{"errorCode", "errorObj",
//        "desc"}]}: an address not held by that object: 4003.
//   POST /rest/resourcepool/v1/ipv4pools/usage [{"fdn", "ip"}] →
//        {"pageParam": {"total"}, "ipOccupyList": [{"portID", "ipaddr",
//        "portname"}]}: the asked addresses held for another object
//        ("portID" the NE number of its fdn, "portname" its fdn).
//   GET  /sim/resourcepool/held   [{"ip", "pool", "fdn", "type", "state"}]
//   GET  /sim/resourcepool/requests [{"path", "body"}] (last 1000)
//   PUT  /sim/resourcepool/fault {"mode": "" | "down" (503) | "downonce"
//        (503 for the next request only) | "badjson" |
//        "failnext" (the next allocate answers 105 for its first object) |
//        "code:N" (every allocate error carries N) | "errorsjunk" (an
//        occupy answer's "errors" begin with the number 7 and the text "x")}
//   /sim/reset and DELETE /sim/resourcepool empty everything.

#include "resourcepool_service.h"

#include <arpa/inet.h>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace simir {
namespace {

const std::string kBase = "/rest/resourcepool/v1/";

struct Pool {
  std::string id, type;
  uint32_t start = 0, end = 0;
  int prefix = 32;
  std::set<std::string> subnets;
};

struct Held {
  std::string pool, fdn, type, state;
};

std::mutex g_mutex;
std::vector<Pool> g_pools;
std::map<uint32_t, Held> g_held;
std::deque<Json::Value> g_log;
std::string g_fault;
int g_preallocSerial = 0;

Json::Value Error(int code, const std::string& obj) {
  Json::Value e(Json::objectValue);
  e["errorCode"] = code;
  e["errObj"] = obj;
  return e;
}

const Pool* FindPool(const std::string& type, const std::string& poolId, const std::string& subnet) {
  for (const Pool& p : g_pools) {
    if (p.type != type) continue;
    if (!poolId.empty() && p.id != poolId) continue;
    if (!subnet.empty() && !p.subnets.empty() && p.subnets.count(subnet) == 0) continue;
    return &p;
  }
  return nullptr;
}

const Pool* PoolOf(uint32_t ip) {
  for (const Pool& p : g_pools)
    if (ip >= p.start && ip <= p.end) return &p;
  return nullptr;
}

// The next free address of a pool (LINKIP: the first host of a free /30).
bool NextFree(const Pool& p, uint32_t& out) {
  if (p.type == "LINKIP") {
    for (uint64_t b = (p.start + 3ull) & ~3ull; b + 3 <= p.end; b += 4) {
      const uint32_t base = static_cast<uint32_t>(b);
      if (g_held.count(base + 1) == 0 && g_held.count(base + 2) == 0) {
        out = base + 1;
        return true;
      }
    }
    return false;
  }
  for (uint64_t a = p.start; a <= p.end; ++a)
    if (g_held.count(static_cast<uint32_t>(a)) == 0) {
      out = static_cast<uint32_t>(a);
      return true;
    }
  return false;
}

Json::Value Info(const Pool& p, uint32_t ip, const std::string& fdn, const std::string& type) {
  Json::Value v(Json::objectValue);
  v["id"] = p.id + ":" + IpText(ip);
  v["allocateType"] = type;
  v["fdn"] = fdn;
  v["ip"] = IpText(ip);
  v["netmask"] = p.prefix;
  return v;
}

// What an object holds of a type already.
bool HeldBy(const std::string& fdn, const std::string& type, uint32_t& ip) {
  for (const auto& [a, h] : g_held)
    if (h.fdn == fdn && h.type == type && h.state == "allocated") {
      ip = a;
      return true;
    }
  return false;
}

void Allocate(const Json::Value& body, Reply& reply) {
  Json::Value out(Json::objectValue), errors(Json::arrayValue), infos(Json::arrayValue);
  const std::string type = body.get("allocateType", "").asString();
  const bool failNext = g_fault == "failnext";
  if (failNext) g_fault.clear();
  int forced = 0;
  if (g_fault.compare(0, 5, "code:") == 0) forced = std::atoi(g_fault.c_str() + 5);
  const Json::Value& objs = body["allocateObjs"];
  for (const Json::Value& group : objs) {
    if (!group.isArray()) continue;
    std::string firstFdn;
    for (const Json::Value& o : group)
      if (o.isObject()) {
        firstFdn = o.get("fdn", "").asString();
        break;
      }
    const Pool* pool = FindPool(type, "", "");
    int err = 0;
    if (failNext && infos.empty() && errors.empty()) err = 105;
    if (err == 0 && forced != 0) err = forced;
    if (err == 0 && pool == nullptr) err = 100;
    if (err != 0) {
      errors.append(Error(err, firstFdn));
      continue;
    }
    Json::Value pair(Json::arrayValue);
    if (type == "LINKIP") {
      uint32_t a = 0;
      const std::string src = group.size() > 0 && group[0].isObject() ? group[0].get("fdn", "").asString() : "";
      const std::string dst = group.size() > 1 && group[1].isObject() ? group[1].get("fdn", "").asString() : "";
      uint32_t had = 0;
      if (!src.empty() && HeldBy(src, type, had)) {
        a = had;
      } else if (!NextFree(*pool, a)) {
        errors.append(Error(105, firstFdn));
        continue;
      }
      if (!src.empty()) g_held[a] = Held{pool->id, src, type, "allocated"};
      if (!dst.empty()) g_held[a + 1] = Held{pool->id, dst, type, "allocated"};
      pair.append(src.empty() ? Json::Value(Json::objectValue) : Info(*pool, a, src, type));
      pair.append(dst.empty() ? Json::Value(Json::objectValue) : Info(*pool, a + 1, dst, type));
    } else {
      uint32_t a = 0;
      if (!HeldBy(firstFdn, type, a) && !NextFree(*pool, a)) {
        errors.append(Error(105, firstFdn));
        continue;
      }
      g_held[a] = Held{pool->id, firstFdn, type, "allocated"};
      pair.append(Info(*pool, a, firstFdn, type));
    }
    infos.append(pair);
  }
  out["result"]["retCode"] = errors.empty() ? 0 : (infos.empty() ? 1 : 2);
  out["result"]["errors"] = errors;
  out["ipInfos"] = infos;
  Json200(reply, out);
}

void Preallocate(const Json::Value& body, Reply& reply) {
  Json::Value out(Json::objectValue), errors(Json::arrayValue), infos(Json::arrayValue);
  const std::string type = body.get("allocateType", "").asString();
  const Pool* pool =
      FindPool(type, body.get("allocatePoolID", "").asString(), body.get("allocateSubnet", "").asString());
  const int n = body.get("allocateNum", 0).asInt();
  if (pool == nullptr) {
    errors.append(Error(100, body.get("allocateSubnet", "").asString()));
  } else {
    Json::Value group(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
      uint32_t a = 0;
      if (!NextFree(*pool, a)) {
        errors.append(Error(105, pool->id));
        break;
      }
      const std::string fdn = "prealloc-" + std::to_string(++g_preallocSerial);
      g_held[a] = Held{pool->id, fdn, type, "preallocated"};
      group.append(Info(*pool, a, fdn, type));
    }
    infos.append(group);
  }
  out["result"]["retCode"] = errors.empty() ? 0 : 1;
  out["result"]["errors"] = errors;
  out["ipInfos"] = infos;
  Json200(reply, out);
}

void Occupy(const Json::Value& body, Reply& reply) {
  Json::Value out(Json::objectValue), errors(Json::arrayValue);
  const bool force = body.get("isForce", false).asBool();
  for (const Json::Value& o : body["occupyObjs"]) {
    uint32_t ip = 0;
    const std::string text = o.get("ip", "").asString();
    const std::string fdn = o.get("fdn", "").asString();
    if (!ParseIp(text, ip) || PoolOf(ip) == nullptr) {
      errors.append(Error(4002, text));
      continue;
    }
    auto it = g_held.find(ip);
    if (it != g_held.end() && it->second.fdn != fdn && !force) {
      errors.append(Error(4001, text));
      continue;
    }
    g_held[ip] = Held{PoolOf(ip)->id, fdn, o.get("allocateType", "").asString(), "occupied"};
  }
  out["retCode"] = errors.empty() ? 0 : 1;
  if (g_fault == "errorsjunk") {
    Json::Value junk(Json::arrayValue);
    junk.append(7);
    junk.append("x");
    for (const Json::Value& e : errors) junk.append(e);
    errors = junk;
  }
  out["errors"] = errors;
  Json200(reply, out);
}

void Release(const Json::Value& body, Reply& reply) {
  Json::Value out(Json::objectValue), errors(Json::arrayValue);
  for (const Json::Value& o : body["ipInfos"]) {
    uint32_t ip = 0;
    const std::string text = o.get("ip", "").asString();
    auto it = ParseIp(text, ip) ? g_held.find(ip) : g_held.end();
    if (it == g_held.end() || it->second.fdn != o.get("fdn", "").asString()) {
      Json::Value e(Json::objectValue);
      e["errorCode"] = 4003;
      e["errorObj"] = text;
      e["desc"] = "not held by " + o.get("fdn", "").asString();
      errors.append(e);
      continue;
    }
    g_held.erase(it);
  }
  out["retCode"] = errors.empty() ? 0 : 1;
  out["errors"] = errors;
  Json200(reply, out);
}

int NeOf(const std::string& fdn) {
  const size_t at = fdn.find("NE=");
  return at == std::string::npos ? 0 : std::atoi(fdn.c_str() + at + 3);
}

void Usage(const Json::Value& body, Reply& reply) {
  Json::Value out(Json::objectValue), list(Json::arrayValue);
  for (const Json::Value& o : body) {
    uint32_t ip = 0;
    if (!o.isObject() || !ParseIp(o.get("ip", "").asString(), ip)) continue;
    auto it = g_held.find(ip);
    if (it == g_held.end() || it->second.fdn == o.get("fdn", "").asString()) continue;
    Json::Value e(Json::objectValue);
    e["portID"] = NeOf(it->second.fdn);
    e["ipaddr"] = IpText(ip);
    e["portname"] = it->second.fdn;
    list.append(e);
  }
  out["pageParam"]["total"] = static_cast<int>(list.size());
  out["ipOccupyList"] = list;
  Json200(reply, out);
}

bool SetPools(const Json::Value& body, std::string& error) {
  std::vector<Pool> pools;
  const bool read = ReadPools(body, pools, error, [](const Json::Value& v, Pool& p, std::string& why) {
    p.type = v.get("type", "LINKIP").asString();
    p.prefix = v.get("netmask", p.type == "LINKIP" ? 30 : 32).asInt();
    if (!ParseIp(v.get("start", "").asString(), p.start) || !ParseIp(v.get("end", "").asString(), p.end) ||
        p.end < p.start) {
      why = "pool " + p.id + ": bad start or end";
      return false;
    }
    for (const Json::Value& s : v["subnets"]) p.subnets.insert(s.asString());
    return true;
  });
  if (!read) return false;
  g_pools = pools;
  g_held.clear();
  return true;
}

}  // namespace

bool ResourcePoolHandle(const Request& req, Reply& reply) {
  const bool service = req.path.compare(0, kBase.size(), kBase) == 0;
  const bool control = req.path == "/sim/resourcepool" || req.path.compare(0, 18, "/sim/resourcepool/") == 0;
  if (!service && !control) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (control) {
    if (req.method == "PUT" && req.path == "/sim/resourcepool/pools") {
      std::string error;
      if (!SetPools(req.json, error)) {
        reply.status = 400;
        reply.body = WriteJson(Json::Value(error));
      } else {
        Json200(reply, Json::Value(Json::objectValue));
      }
    } else if (req.method == "PUT" && req.path == "/sim/resourcepool/fault") {
      g_fault = req.json.isObject() ? req.json.get("mode", "").asString() : std::string();
      Json200(reply, Json::Value(Json::objectValue));
    } else if (req.method == "GET" && req.path == "/sim/resourcepool/held") {
      Json::Value list(Json::arrayValue);
      for (const auto& [ip, h] : g_held) {
        Json::Value e(Json::objectValue);
        e["ip"] = IpText(ip);
        e["pool"] = h.pool;
        e["fdn"] = h.fdn;
        e["type"] = h.type;
        e["state"] = h.state;
        list.append(e);
      }
      Json200(reply, list);
    } else if (req.method == "GET" && req.path == "/sim/resourcepool/requests") {
      Json::Value list(Json::arrayValue);
      for (const Json::Value& e : g_log) list.append(e);
      Json200(reply, list);
    } else if (req.method == "DELETE" && req.path == "/sim/resourcepool") {
      g_pools.clear();
      g_held.clear();
      g_log.clear();
      g_fault.clear();
      Json200(reply, Json::Value(Json::objectValue));
    } else {
      reply.status = 404;
      reply.body = "{}";
    }
    return true;
  }
  Json::Value entry(Json::objectValue);
  entry["method"] = req.method;
  entry["path"] = req.path;
  entry["body"] = req.json;
  g_log.push_back(entry);
  if (g_log.size() > 1000) g_log.pop_front();
  if (g_fault == "down" || g_fault == "downonce") {
    if (g_fault == "downonce") g_fault.clear();
    reply.status = 503;
    reply.body = "{}";
    return true;
  }
  if (g_fault == "badjson") {
    reply.status = 200;
    reply.body = "{\"result\": ";
    return true;
  }
  if (req.method != "POST") {
    reply.status = 405;
    reply.body = "{}";
    return true;
  }
  const std::string op = req.path.substr(kBase.size());
  if (op == "ipv4allocate/action/allocate") {
    Allocate(req.json, reply);
  } else if (op == "ipv4allocate/action/preallocate") {
    Preallocate(req.json, reply);
  } else if (op == "ipv4allocate/action/occupy") {
    Occupy(req.json, reply);
  } else if (op == "ipv4allocate/action/release") {
    Release(req.json, reply);
  } else if (op == "ipv4pools/usage") {
    Usage(req.json, reply);
  } else {
    reply.status = 404;
    reply.body = "{}";
  }
  return true;
}

void ResourcePoolReset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_pools.clear();
  g_held.clear();
  g_log.clear();
  g_fault.clear();
  g_preallocSerial = 0;
}

}  // namespace simir
