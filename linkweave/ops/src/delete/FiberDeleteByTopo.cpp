// Command 24 of the topology: deletes the links it names, the fibres (by
// native id) here and the other links through the modules that own them.
#include <list>
#include <set>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "DBBackupGuard.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberDelete.h"
#include "FiberEndKey.h"
#include "FiberErrors.h"
#include "FiberEventHandler.h"
#include "FiberOperLog.h"
#include "LinkInventAccessIF.h"
#include "ModuleMgr.h"
#include "SatchelRight.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOMutexOperNE.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "asntopo.h"

using ns_utilmib::TELinkweave;

namespace {

LinkInventAccessIF* LinkInterface() {
  uint64_t version = LINKINVENTACCESS_IF_VERSION;
  return dynamic_cast<LinkInventAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface("linkmgr", "LinkInventAccessIF", &version));
}

uint64_t EndId(unsigned long one, unsigned long ne) { return one >= 3 ? one : ne; }

}  // namespace

void OnDelLinkByTopo(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<AsnMapIfDelLinkReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnTopoRespMsg*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  FiberTrace(1, "[OnDelLinkByTopo]AsnMapIfDelLinkReq ");
  // The command's right check, then the caller check.
  lwcaller::Caller caller;
  if (const uint32_t right = lwcaller::CheckRight(task, &caller); right != 0) {
    rsp->iReturnCode = static_cast<long long>(right);
    return;
  }
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    FiberTrace(1, "[OnDelLinkByTopo]DBBackUp running[%d]", static_cast<int>(FIBER_ERR_DB_BACKUP));
    rsp->iReturnCode = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    return;
  }
  std::list<std::string> others;
  std::vector<int> fiberIds;
  for (const auto& id : req->oLinkSet) {
    const std::string link = id.str();
    if (link.find('=') != std::string::npos) {
      others.push_back(link);
      continue;
    }
    unsigned int fid = 0;
    TNSDHDataMgrIF::GetFiberIDByNativeID(link, fid);
    fiberIds.push_back(static_cast<int>(fid));
  }
  rsp->iReturnCode = 0;
  // The user manages every end of the set: the managed-NE split's code, or
  // 0x42005079 when fewer ends come back managed than were asked about.
  auto checkManaged = [&](const std::set<uint64_t>& ids) -> bool {
    const uint32_t rc = lwcaller::ManagesAll(ids);
    if (rc != 0) rsp->iReturnCode = static_cast<int32_t>(rc);
    return rc == 0;
  };
  if (!others.empty()) {
    if (LinkInventAccessIF* li = LinkInterface()) {
      std::set<uint64_t> ends;
      for (const std::string& link : others) {
        unsigned long long internal = 0;
        ns_utilmib::CLinkMgrModel model;
        if (li->GetLinkInternalID(link, internal) != 0 || li->GetLinkInfo(internal, model) != 0) continue;
        for (const auto& end : {model.m_srcPort, model.m_dstPort}) {
          const uint64_t e = EndId(end.m_ulOneID, end.m_ulNeID);
          if (e != 0) ends.insert(e);
        }
      }
      if (!checkManaged(ends)) return;
    }
  }
  AsnEmsLstObjRet& ret = *rsp->lstRet.GetOrCreate();
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  const uint32_t sender = msg != nullptr ? msg->m_ulEventId : 0;
  // The deletions name the token's user for a client, the request's for a
  // server process.
  const uint32_t user = lwcaller::LogUserOf(caller, static_cast<long long>(req->iUserID));
  AsnErrInfoList failedOthers;
  const int otherRc = sendTopoLinkDelPara(user, static_cast<int32_t>(sender), others, failedOthers);
  rsp->iReturnCode = otherRc;
  for (const AsnErrInfo& e : failedOthers) {
    AsnEmsObjRet* r = ret.Append();
    r->strObjID = e.strObjName.str();
    r->strParentObjID = "";
    r->iRet = e.errCode.Value();
  }
  if (fiberIds.empty()) return;
  std::list<TELinkweave> fibers;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberIds, fibers); rc != 0) {
    rsp->iReturnCode = static_cast<long long>(rc);
    return;
  }
  if (fibers.empty()) {
    rsp->iReturnCode = static_cast<long long>(FIBER_ERR_NO_NATIVE_ID);
    return;
  }
  std::list<uint64_t> neList;
  std::set<uint64_t> ends;
  for (const TELinkweave& f : fibers) {
    neList.push_back(static_cast<uint64_t>(f.m_llSrcNeID));
    neList.push_back(static_cast<uint64_t>(f.m_llSnkNeID));
    VUDO_fiber::CollectFiberEndNeIDs(ends, f);
  }
  if (!checkManaged(ends)) return;
  VUDO_util::TEMutexOperNEGuard guard(neList, true);
  if (guard.GetErrorCode() != 0) {
    rsp->iReturnCode = static_cast<long long>(guard.GetErrorCode());
    return;
  }
  FiberDeletePairList pairs;
  DeleteFiberBatchAndNotif(fibers, 3, false, "", pairs);
  WriteDeleteFiberLog(pairs, 11534910, 3, sender, user, false);
  size_t failed = 0;
  for (const FiberDeletePair& p : pairs) {
    if (p.second.m_ulResult == 0) continue;
    ++failed;
    AsnEmsObjRet* r = ret.Append();
    r->strObjID = p.first.m_strDN;
    r->strParentObjID = "";
    r->iRet = static_cast<long long>(static_cast<unsigned int>(p.second.m_ulResult));
  }
  if (failed == 0 && otherRc == 0) {
    rsp->iReturnCode = 0;
  } else {
    // "All failed" when every fibre failed and so did every other link (or
    // there was none): a request whose items all failed never reads as partly done.
    const bool all = failed == pairs.size() && (otherRc == static_cast<int>(FIBER_ERR_ALL_FAILED) || others.empty());
    rsp->iReturnCode = static_cast<long long>(all ? FIBER_ERR_ALL_FAILED : FIBER_ERR_SOME_FAILED);
  }
}
