// Security-process stand-in (process 52): answers command 1166, the user
// groups of each user of an AsnSMUserList, from the roles table named by
// SIMSECMGR_ROLES over the users of the security store. One
// GetAllGroupsOfUserRsp answers each user, in request order, as one package
// each. A user the store lacks is answered with ZETO_SEC_ERR_USER_UNKNOWN, an
// empty request with ZETO_SEC_ERR_PARAM. SIMSECMGR_READY names a file written
// with the process handle once it serves.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CAsnCmd.h"
#include "UamRoles.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnsecmgr.h"

namespace {

constexpr uint16_t kSecurityProc = 52;
constexpr uint32_t kGroupsOfUserCmd = 1166;
constexpr uint8_t kTaskMgr = 8;

void Answer(const SMUser& user, const Json::Value& table, bool tableRead, GetAllGroupsOfUserRsp& out) {
  ZetoSecUser u;
  Json::Int64 id = user.userID;
  if (!tableRead) {
    out.result->result = static_cast<long long>(ZETO_SEC_ERR_IO);
    out.result->message = "no roles table";
    return;
  }
  if (id <= 0 || id > 0xFFFFFFFFLL || ZetoGetSecStore().GetUser(static_cast<uint32_t>(id), u) != 0) {
    out.result->result = static_cast<long long>(ZETO_SEC_ERR_USER_UNKNOWN);
    out.result->message = "no such user";
    return;
  }
  out.result->result = 0;
  out.result->message = "success";
  GetAllGroupsOfUserRspSeqOf* groups = out.groupList.GetOrCreate();
  for (const Json::Value& r : table["roles"]) {
    if (!tolva_sim::UamRoleHasUser(r, id) || !r["id"].isIntegral()) continue;
    GroupAttr* g = groups->Append();
    g->groupID = r["id"].asInt64();
    g->groupCommonAttr->groupName = r["name"].asString();
    g->groupCommonAttr->maxAllowSession = 10;
  }
}

void OnGroupsOfUser(AsnType* reqType, AsnType* rspType, ZetoGnlTask*) {
  auto* req = dynamic_cast<AsnSMUserList*>(reqType);
  auto* rsp = dynamic_cast<GetAllGroupsOfUserRsp*>(rspType);
  if (req == nullptr || rsp == nullptr) return;
  if (req->Count() == 0) {
    rsp->result->result = static_cast<long long>(ZETO_SEC_ERR_PARAM);
    rsp->result->message = "no user";
    return;
  }
  Json::Value table;
  bool tableRead = false;
  if (const char* path = std::getenv("SIMSECMGR_ROLES")) tableRead = tolva_sim::LoadUamRoles(path, table);
  for (AsnListNode* n = req->FirstNode(); n != nullptr; n = n->next) {
    const auto* user = static_cast<const SMUser*>(n->data);
    if (n->next == nullptr) {
      Answer(*user, table, tableRead, *rsp);
    } else {
      GetAllGroupsOfUserRsp part;
      Answer(*user, table, tableRead, part);
      SendAsnRsp(part);
    }
  }
}

AsnType* NewReq() { return new AsnSMUserList(); }
AsnType* NewRsp() { return new GetAllGroupsOfUserRsp(); }

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(kSecurityProc, "simsecmgr: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  CmdTableEntry e{kTaskMgr, kGroupsOfUserCmd, &CreateTETask, &NewReq, &NewRsp, 0, &OnGroupsOfUser};
  if (ZetoTaskCreator::Instance()->RegisterCmd(e) != 0) return -1;
  tolva_sim::WriteReadyFile("SIMSECMGR_READY");
  return tolva_sim::Serve(app);
}
