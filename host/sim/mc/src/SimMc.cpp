// Management-centre stand-in (see README.md).
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "NEPProtocol.h"
#include "SimMcBer.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint32_t kLocateNameCmd = 1134596;
constexpr uint8_t kTaskMgr = 8;

// Both handlers call this on each request and turn a failed load into ZETO_ERR_HANDLER, so a bad
// table fails that request and not the start.
bool LoadTables(Json::Value& root) { return tolva_sim::LoadJsonTable("SIMMC_TABLES", root); }

std::string BodyOf(const CmdMSG* m) { return std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()); }

// Filters the table's "locateNames" by the asked name. A request that carries no name gets every
// entry, which is why hasName is kept apart from an empty name. A name that matches nothing still
// returns 0, with an empty list and the table's "locateError".
int OnLocate(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  int64_t user = 0;
  bool hasName = false;
  std::string name;
  if (!simmc::DecodeLocateReq(BodyOf(req), user, hasName, name)) return ZETO_ERR_DECODE;
  Json::Value t;
  if (!LoadTables(t)) return ZETO_ERR_HANDLER;
  std::vector<int64_t> exclude;
  for (const Json::Value& p : t["excludeProcs"]) exclude.push_back(p.asInt64());
  std::vector<simmc::LocateEntry> info;
  for (const Json::Value& e : t["locateNames"]) {
    simmc::LocateEntry le{e["procId"].asInt64(), e["taskMgrId"].asInt64(), e["name"].asString()};
    if (!hasName || le.name == name) info.push_back(le);
  }
  answer = simmc::EncodeLocateRsp(t["locateError"].asInt64(), exclude, info);
  return 0;
}

// Appends the struct's raw bytes, so the receiver must share its layout and byte order.
void Put(std::string& out, const NEPQueryRecord& r) { out.append(reinterpret_cast<const char*>(&r), sizeof r); }

// Fields not set here stay zero through the value initialisation. Process and handle are cut to 16
// bits: a "procId" of 70000 would go out as 4464.
NEPQueryRecord Record(const Json::Value& dev, const Json::Value& mgr) {
  NEPQueryRecord r{};
  r.m_ullDevId = dev["devId"].asUInt64();
  r.m_ulNEType = dev["neType"].asUInt();
  r.m_usProcId = static_cast<uint16_t>(mgr["procId"].asUInt());
  r.m_usHandle = static_cast<uint16_t>(mgr["handle"].asUInt());
  return r;
}

// Answers one query as a head followed by `count` raw records. Each operation below only fills
// records, count and result; the head is put in front at the end.
int OnNep(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  NEPQueryReq q{};
  if (req->BodyLen() < sizeof q) return ZETO_ERR_DECODE;
  std::memcpy(&q, req->Body(), sizeof q);
  // Only a create query may be longer than the fixed request; the extra bytes are not read here. A
  // shorter body was already refused, before the memcpy could run past its end.
  if (req->BodyLen() != sizeof q && q.m_ucOp != NEP_OP_EM_FOR_CREATE) return ZETO_ERR_DECODE;
  Json::Value t;
  if (!LoadTables(t)) return ZETO_ERR_HANDLER;
  std::string records;
  uint32_t count = 0;
  int32_t result = 0;
  const Json::Value* dev = nullptr;
  // There is no break, so with a repeated "devId" the last entry wins. dev points into t, which
  // must therefore outlive every use of it.
  for (const Json::Value& d : t["devices"])
    if (d["devId"].asUInt64() == q.m_ullDevId) dev = &d;
  // Null when the device is unknown or none of its managers runs in that process; otherwise the
  // first match.
  auto managerOf = [&](uint64_t procId) -> const Json::Value* {
    if (dev == nullptr) return nullptr;
    for (const Json::Value& m : (*dev)["managers"])
      if (m["procId"].asUInt64() == procId) return &m;
    return nullptr;
  };
  switch (q.m_ucOp) {
    case NEP_OP_LIST:
      for (const Json::Value& d : t["devices"]) {
        // Without this, a device with no managers would be listed with process 0 and handle 0.
        if (d["managers"].empty()) continue;
        Put(records, Record(d, d["managers"][0]));
        ++count;
      }
      break;
    case NEP_OP_EM_LIST: {
      // The managers of every device, each process once, in table order.
      std::set<std::pair<uint32_t, uint32_t>> seen;
      for (const Json::Value& d : t["devices"])
        for (const Json::Value& m : d["managers"]) {
          // Process and handle together form the key: (200, 1) under two devices gives one record,
          // while (200, 2) gives another.
          if (!seen.insert({m["procId"].asUInt(), m["handle"].asUInt()}).second) continue;
          // The record stands for a manager and not for one device, so its device fields are zero.
          Json::Value none;
          none["devId"] = 0;
          none["neType"] = 0;
          Put(records, Record(none, m));
          ++count;
        }
      break;
    }
    case NEP_OP_OWNER:
      if (dev != nullptr && !(*dev)["managers"].empty()) {
        Put(records, Record(*dev, (*dev)["managers"][0]));
        count = 1;
      } else {
        // A miss travels in the response head with a count of 0; the handler itself still returns
        // 0.
        result = static_cast<int32_t>(NEP_ERR_NOT_FOUND);
      }
      break;
    case NEP_OP_EM_BY_PROC:
    case NEP_OP_EM_BY_CMD: {
      uint64_t procId = q.m_usProcId;
      if (q.m_ucOp == NEP_OP_EM_BY_CMD) {
        const Json::Value& route = t["cmdRoutes"][std::to_string(q.m_ullCmdCode)];
        // JSON keys are text, hence the to_string on the command code. A command without a route
        // becomes process 0, which normally ends as not found below.
        procId = route.isNull() ? 0 : route.asUInt64();
      }
      if (const Json::Value* m = managerOf(procId)) {
        // dev is set here, because managerOf returns null without a device.
        Put(records, Record(*dev, *m));
        count = 1;
      } else {
        result = static_cast<int32_t>(NEP_ERR_NOT_FOUND);
      }
      break;
    }
    case NEP_OP_EM_FOR_CREATE: {
      // "createRoutes": {"<device type>": [managers]}; "*" for any type.
      Json::Value routes = t["createRoutes"][std::to_string(q.m_ullDevId)];
      // For this operation m_ullDevId holds a device type: type 12 looks under "12", then under
      // "*". An empty list under "12" is not null, so it keeps the wildcard from applying and
      // gives 0 records with result 0.
      if (routes.isNull()) routes = t["createRoutes"]["*"];
      for (const Json::Value& m : routes) {
        Json::Value none;
        none["devId"] = 0;
        none["neType"] = static_cast<Json::UInt64>(q.m_ullDevId);
        Put(records, Record(none, m));
        ++count;
      }
      break;
    }
    default:
      return ZETO_ERR_DECODE;
  }
  // Built last because count is final only now; it must equal the number of Put calls.
  NEPQueryRspHead head{result, count};
  answer.assign(reinterpret_cast<const char*>(&head), sizeof head);
  answer += records;
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(NEP_CENTRE_PROC, "simmc: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kLocateNameCmd, kTaskMgr, nullptr, &OnLocate);
  ZetoTaskCreator::Instance()->RegisterRawCmd(NEP_QUERY_CMD, kTaskMgr, nullptr, &OnNep);
  // Written after both commands are registered, so whoever waits for the file does not find the
  // process without its handlers.
  tolva_sim::WriteReadyFile("SIMMC_READY");
  return tolva_sim::Serve(app);
}
