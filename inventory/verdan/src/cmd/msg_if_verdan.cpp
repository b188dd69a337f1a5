#include "msg_if_verdan.h"

#include <list>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "InvEmfRestAgent.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "TEVerdanMgr.h"
#include "TEVerdanProxy.h"
#include "VUDOTrace.h"
#include "VerdanCommands.h"
#include "VerdanDebug.h"
#include "ZetoAppMgr.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "qcommon.h"
#include "qinventoryequipmenttree.h"
#include "qinventorynm.h"

namespace NSTN_verdan {

namespace {
const char* const kPhySubmap = "ZRMAP_PHY_SUBMAP";
}  // namespace

int SendTopoReq(ZetoGnlTask* task, uint64_t code, AsnType* req, AsnType* rsp, uint16_t proc, uint8_t handle,
                int timeoutSec) {
  if (task == nullptr) ::verdan::Assertion("msg_if_verdan", __LINE__, "pTask != NULL");
  if (req == nullptr || rsp == nullptr) {
    ::verdan::Assertion("msg_if_verdan", __LINE__, "pReq != NULL && pRsp != NULL");
    return -1;
  }
  if (!ZetoAppMgr::IsReady()) return -1;
  return CAsnPhyCmd::Exec(static_cast<unsigned long>(code), req, rsp, CProcID(proc, handle), timeoutSec);
}

uint64_t FillNMInfo(const TEVerdanRecord& r, qinventorynm::QAsnNMInfo& info) {
  info.nmID = static_cast<int>(r.m_NMID);
  info.name = r.m_strName;
  info.type = r.m_sType;
  info.isVerdan = r.m_isVerdan;
  info.memo->Set(r.m_strMemo);
  info.userLabel->Set(r.m_strUserLabel);
  info.owner->Set(r.m_strOwner);
  info.ipAddress = static_cast<int32_t>(static_cast<uint32_t>(r.m_ipAddress));
  const uint32_t devId = static_cast<uint32_t>(r.m_NMID);
  std::map<uint32_t, UMINV_util::stDevProperty> devs;
  if (UMINV_util::InvEmfRestAgent::GetBulkDevInfo({devId}, devs) != 0 || devs.count(devId) == 0) return 0;
  std::map<std::string, UMINV_util::SubmapStruct> submaps;
  const unsigned long retval = UMINV_util::InvEmfRestAgent::GetBulkSubmapInfo({}, submaps);
  if (static_cast<long>(retval) < 0) ::verdan::Assertion("msg_if_verdan", __LINE__, "retval >= 0");
  if (retval != 0) return 0;
  const auto& nodes = devs[devId].vecNodes;
  if (nodes.empty()) return 0;
  info.posX->Set(nodes[0].iPosX);
  info.posY->Set(nodes[0].iPosY);
  info.subNet->Set(kPhySubmap);
  if (nodes[0].strParentSubmapID != kPhySubmap) info.subNet->Set(submaps[nodes[0].strParentSubmapID].strSubmapID);
  return 0;
}

void AddErrInfo(NMCreateResultMap& map, uint64_t nmId, const std::string& name, uint64_t code) {
  if (code == 0) return;
  map.emplace(std::make_pair(nmId, name), code);
}

void FillErrInfoReturn(const NMCreateResultMap& map, qcommon::QAsnErrInfoReturn& ret) {
  ret.result = 0;
  for (const auto& e : map) {
    if (e.second == 0) continue;
    ret.result = static_cast<int>(kBulkCreateFailed);
    qcommon::QAsnErrInfo* info = ret.errList.GetOrCreate()->Append();
    *info->objID.Append() = static_cast<int>(e.first.first);
    info->objName->Set(e.first.second);
    info->errCode = static_cast<int>(static_cast<uint32_t>(e.second));
  }
}

void OnQGetNMInfoList(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!QEntry(reqA, rspA, task)) return;
  auto* req = dynamic_cast<qinventorynm::QGetAsnNMInfoListReq*>(reqA);
  auto* rsp = dynamic_cast<qinventorynm::QGetAsnNMInfoListRsp*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  std::vector<TEVerdanRecord> records;
  uint64_t code = 0;
  if (!req->nmID.IsNull()) {
    TEVerdanRecord r;
    r.m_NMID = static_cast<uint64_t>(static_cast<int64_t>(req->nmID.get()->Value()));
    code = TEVerdanMgr::GetNMAttrib(r);
    if (code == 0) records.push_back(r);
  } else {
    code = TEVerdanProxyImpl::Instance()->GetAllNM(records);
    if (code == 0) rsp->nmInfoList.GetOrCreate();
  }
  if (code == 0) {
    for (const auto& r : records) {
      code = FillNMInfo(r, *rsp->nmInfoList.GetOrCreate()->Append());
      TEVerdanMgr::QGetRoomInfo(req, r, task, rsp);
    }
  }
  rsp->result->result = static_cast<int>(static_cast<uint32_t>(code));
}

void CreateNMFromInfo(TEVerdanRecord& r, const qinventorynm::QAsnCreateNMReq& /*req*/,
                      const qinventorynm::QAsnNMInfo& info, ZetoGnlTask* task, NMCreateResultMap& results,
                      uint32_t user) {
  const uint64_t conflict = TEVerdanProxyImpl::Instance()->CheckNMConflict(r);
  if (conflict != 0) {
    // Reported, not skipped silently.
    AddErrInfo(results, 0, r.m_strName, conflict);
    return;
  }
  NMCreatePara p;
  p.ulUserID = user;
  if (!info.subNet.IsNull()) p.strParentSubmapID.assign(info.subNet.get()->c_str(), info.subNet.get()->length());
  p.strParentViewID = "1";
  p.sPosX = static_cast<int16_t>(info.posX.IsNull() ? 0 : info.posX.get()->Value());
  p.sPosY = static_cast<int16_t>(info.posY.IsNull() ? 0 : info.posY.get()->Value());
  p.strNodeType = "default";
  uint64_t id = 0;
  const uint64_t code = TEVerdanMgr::CreateNM(task, r, p, id);
  if (code != 0) {
    AddErrInfo(results, id, r.m_strName, code);
    return;
  }
  // Sent without a task and no answer awaited: a send that fails is not noticed.
  qinventoryequipmenttree::QAsnImportRoomNameReq room;
  room.nmName = r.m_strName;
  room.nmID = static_cast<int>(id);
  room.userID = static_cast<int>(user);
  if (!info.room.IsNull()) room.roomName = *info.room.get();
  CAsnPhyCmd* cmd = new CAsnPhyCmd(11534696, room, CProcID(3023, 0), 30);
  cmd->Send(nullptr);
  cmd->Destroy();
}

void OnQCreateNM(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!QEntry(reqA, rspA, task)) return;
  auto* req = dynamic_cast<qinventorynm::QAsnCreateNMReq*>(reqA);
  auto* rsp = dynamic_cast<qinventorynm::QAsnCreateNMRsp*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  // A writer like the single creation: the right, and the creator from a
  // user's token rather than from the request; a verified server process's
  // request names its user itself.
  uint32_t caller = 0xFFFFFFFFu;
  const uint32_t right = ns_satchel::AsRightCheckRefusal(
      ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, {}, &caller));
  if (right != 0) {
    rsp->result->result = static_cast<int>(right);
    return;
  }
  const uint32_t user = caller != 0xFFFFFFFFu ? caller : static_cast<uint32_t>(req->userID.Value());
  NMCreateResultMap results;
  TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
  for (const auto& info : req->nmInfoList) {
    TEVerdanRecord r;
    r.m_sType = static_cast<uint16_t>(info.type.Value());
    r.m_strName.assign(info.name.c_str(), info.name.length());
    if (!info.memo.IsNull()) r.m_strMemo.assign(info.memo.get()->c_str(), info.memo.get()->length());
    r.m_isVerdan = info.isVerdan.Value();
    r.m_ipAddress = static_cast<uint32_t>(info.ipAddress.Value());
    if (!info.userLabel.IsNull())
      r.m_strUserLabel.assign(info.userLabel.get()->c_str(), info.userLabel.get()->length());
    if (!info.owner.IsNull()) r.m_strOwner.assign(info.owner.get()->c_str(), info.owner.get()->length());
    char name[256] = {0};
    ZetoCommonDBUtility::ZetoGetUserName(user, name);
    r.m_userName = name;
    r.m_strCreateTime = proxy->GetCurrentTimeString();
    CreateNMFromInfo(r, *req, info, task, results, user);
  }
  FillErrInfoReturn(results, *rsp->result);
}

}  // namespace NSTN_verdan
