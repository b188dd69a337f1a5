// Service-monitor stand-in (see README.md).
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "serviceinfo.h"

namespace {

constexpr uint16_t kServiceMonitorProc = 3006;
constexpr uint32_t kGetServiceInfoCmd = 4193243;
constexpr uint8_t kTaskMgr = 8;

void NoteAsked(const std::string& app) {
  const char* path = std::getenv("SIMSVCMON_ASKED");
  if (path == nullptr) return;
  std::ofstream(path, std::ios::app) << app << '\n';
}

int OnGetServiceInfo(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  asn_serviceinfo::AsnGetServiceInfoReq q;
  if (!AsnDecode(q, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  const std::string app = q.appName.str();
  NoteAsked(app);
  Json::Value t;
  if (!tolva_sim::LoadJsonTable("SIMSVCMON_TABLE", t)) return ZETO_ERR_HANDLER;
  if (t["silent"].asBool()) return -1;
  asn_serviceinfo::AsnGetServiceInfoRsp rsp;
  rsp.iResult = 404;
  // An empty application name asks for every deployed application.
  if (app.empty() && t.isMember("deployed")) rsp.iResult = 0;
  for (const Json::Value& d : t["deployed"]) {
    if (!app.empty() && d["appName"].asString() != app) continue;
    rsp.iResult = 0;
    asn_serviceinfo::AsnServiceInfo* s = rsp.serviceInfoList.Append();
    s->appName = d["appName"].asString();
    s->subSystem = d["subSystem"].asString();
    for (const Json::Value& p : d["processes"]) {
      asn_serviceinfo::AsnProcessInfo* pi = s->processInfoList.Append();
      pi->processType = p["processType"].asString();
      pi->processID = p["processID"].asInt();
      pi->processHandle = p["processHandle"].asInt();
      pi->status = p["status"].asInt();
    }
  }
  if (rsp.iResult == 0)
    for (int i = 1; i < t.get("packages", 1).asInt(); ++i) SendAsnRsp(rsp);
  return AsnEncode(rsp, answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(kServiceMonitorProc, "simsvcmon: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kGetServiceInfoCmd, kTaskMgr, nullptr, &OnGetServiceInfo);
  tolva_sim::WriteReadyFile("SIMSVCMON_READY");
  return tolva_sim::Serve(app);
}
