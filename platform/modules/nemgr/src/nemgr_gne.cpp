// The GNE table's commands of the NE-manager module: a server of the
// installation, or a user holding the command's right who manages the GNE,
// adds (or changes) a GNE (4025104) or deletes one (4025105) while the
// process runs; the roads connect an added GNE and close a deleted one,
// whose NEs are forgotten.
#include <set>
#include <string>

#include "CmdMSG.h"
#include "NemgrAdmin.h"
#include "NemgrModule.h"
#include "OnAsnCmdRecvLog.h"
#include "SatchelCaller.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"

namespace {

constexpr unsigned char kTaskMgr = 1;

// A server process, or a user holding the command's right who manages the
// GNE; others are refused and nothing changes.
bool MayChange(const char* what, ZetoGnlTask* task, long long gneId, nemgr_admin::AsnNemgrResult* rsp) {
  std::set<uint64_t> touched;
  if (gneId > 0 && gneId <= 0xFFFFFFFFll) touched.insert(static_cast<uint64_t>(gneId));
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, touched) == 0) return true;
  ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%s refused: the caller may not change GNE %#llx", what, gneId);
  rsp->result = nemgr::ERR_NOT_FROM_SERVER;
  return false;
}

bool IdInRange(long long id) { return id > 0 && id <= 0xFFFFFFFFll; }
bool GroupInRange(long long id) { return id >= 0 && id <= 0xFFFFFFFFll; }

void OnAddGne(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_admin::AsnAddGneReq*>(reqT);
  auto* rsp = static_cast<nemgr_admin::AsnNemgrResult*>(rspT);
  rsp->result = 0;
  if (!MayChange("adding a GNE", task, req->gneID.Value(), rsp)) return;
  const long long port = req->port.Value(), type = req->commuProtType.Value();
  const std::string address = req->address.str();
  if (!GroupInRange(req->groupID.Value()) || !IdInRange(req->gneID.Value()) || port <= 0 || port > 65535 ||
      address.empty() || address.size() > 64 || type < 0 || type > 0xFFFF) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "adding a GNE refused: GNE %lld, port %lld or address out of range",
                static_cast<long long>(req->gneID.Value()), port);
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  NemgrGne g;
  g.groupId = static_cast<uint32_t>(req->groupID.Value());
  g.gneId = static_cast<uint32_t>(req->gneID.Value());
  g.address = address;
  g.port = static_cast<int>(port);
  g.commuProtType = static_cast<int>(type);
  rsp->result = nemgr::AddGne(g);
  if (rsp->result.Value() == 0)
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "GNE %#x of group %u added (%s:%d)", g.gneId, g.groupId, g.address.c_str(),
                g.port);
}

void OnDeleteGne(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_admin::AsnDeleteGneReq*>(reqT);
  auto* rsp = static_cast<nemgr_admin::AsnNemgrResult*>(rspT);
  rsp->result = 0;
  if (!MayChange("deleting a GNE", task, req->gneID.Value(), rsp)) return;
  if (!GroupInRange(req->groupID.Value()) || !IdInRange(req->gneID.Value())) {
    rsp->result = nemgr::ERR_NO_SUCH_GNE;
    return;
  }
  const auto group = static_cast<uint32_t>(req->groupID.Value()), gne = static_cast<uint32_t>(req->gneID.Value());
  rsp->result = nemgr::DeleteGne(group, gne);
  if (rsp->result.Value() == 0) ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "GNE %#x of group %u deleted", gne, group);
}

template <class T>
AsnType* New() {
  return new T();
}

CRegisterAsnCmd_WhenLoadModule g_addGne(nemgr::CMD_ADD_GNE, &New<nemgr_admin::AsnAddGneReq>,
                                        &New<nemgr_admin::AsnNemgrResult>, kTaskMgr, &CreateTETask, &OnAddGne, false);
CRegisterAsnCmd_WhenLoadModule g_deleteGne(nemgr::CMD_DELETE_GNE, &New<nemgr_admin::AsnDeleteGneReq>,
                                           &New<nemgr_admin::AsnNemgrResult>, kTaskMgr, &CreateTETask, &OnDeleteGne,
                                           false);

}  // namespace
