// An alarm rule process answering the alarm synchronisation (see README.md).
#include <json/json.h>

#include <cstdlib>
#include <string>

#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asnkolnadalarm.h"

namespace {

constexpr unsigned long kAlarmSync = 11538099;
Json::Value g_table;

AsnType* NewReq() { return new asnkolnadalarm::AsnSynNEAlmReq(); }
AsnType* NewRsp() { return new asnkolnadalarm::AsnSynNEAlmRetList(); }

void OnAlarmSync(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  const unsigned error = g_table.get("error", 0).asUInt();
  if (error != 0) {
    ZetoSetCmdErrorCode(error);
    return;
  }
  auto* q = dynamic_cast<asnkolnadalarm::AsnSynNEAlmReq*>(req);
  auto* a = dynamic_cast<asnkolnadalarm::AsnSynNEAlmRetList*>(rsp);
  if (q == nullptr || a == nullptr) return;
  const Json::Value& nes = g_table["nes"];
  for (const auto& id : q->objList) {
    const std::string key = std::to_string(id.Value());
    if (!nes.isMember(key)) continue;
    asnkolnadalarm::AsnSynNEAlmRet* e = a->Append();
    e->neID = id.Value();
    const int code = nes[key].asInt();
    e->retStru->isSuccess = code == 0;
    e->retStru->retCode->Set(code);
  }
}

int EnvInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : def;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const uint16_t proc = static_cast<uint16_t>(EnvInt("ALMRULE_PROC", 3022));
  const uint8_t tm = static_cast<uint8_t>(EnvInt("ALMRULE_TM", 22));
  if (!tolva_sim::LoadJsonTable("ALMRULE_TABLE", g_table)) return -1;
  if (!tolva_sim::RegisterProcess(proc, "simalmrule: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, tm, 2, false)) return -1;
  CmdTableEntry e{tm, kAlarmSync, &CreateZetoGnlTask, &NewReq, &NewRsp, 0, &OnAlarmSync};
  ZetoTaskCreator::Instance()->RegisterCmd(e);
  tolva_sim::WriteReadyFile("ALMRULE_READY");
  return tolva_sim::Serve(app);
}
