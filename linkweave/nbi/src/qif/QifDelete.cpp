// QIF fibre deletion (2621584): the requested fibres, named by unique id and
// ends, are resolved to cached fibres, optionally checked for services still
// using them, deleted one by one with every notice, and answered with one
// error entry per fibre that was not deleted.

#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "DBBackupGuard.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberDelete.h"
#include "FiberListUtil.h"
#include "FiberNbiCreate.h"
#include "FiberOperLog.h"
#include "FiberQif.h"
#include "ModuleMgr.h"
#include "TEFiberIF.h"
#include "TNFiberAdapter.h"
#include "FiberProgressIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOMutexOperNE.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

constexpr uint64_t kDeleteLogCmd = 0xb0023e;

bool Crossable(unsigned char dir) { return dir == 1 || dir == 3; }

// The cached fibres of the NEs: through the module's own interface, as
// other modules reach it; the cache facade when the interface is not
// published (the module not loaded by name).
uint32_t FibersOfNEs(const std::list<uint64_t>& neIds, std::list<TELinkweave>& out) {
  uint64_t v = TEFIBERIF_VERSION;
  ModuleMgr* mgr = ModuleMgr::Instance();
  auto* fiberIf =
      mgr != nullptr ? dynamic_cast<TEFiberIF*>(mgr->GetModuleInterface("linkweave", TEFIBERIF_NAME, &v)) : nullptr;
  if (fiberIf != nullptr) return fiberIf->GetUniqueFiberByNE(std::vector<uint64_t>(neIds.begin(), neIds.end()), out);
  return TNSDHDataMgrIF::GetFiberByNEList(neIds, out);
}

uint32_t ClientIP(ZetoGnlTask* task) {
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  return msg != nullptr ? msg->m_ulEventId : 0;
}

}  // namespace

unsigned int DeleteBatchFiber(const std::list<TELinkweave>& fibers, FiberDeleteErrorMap& errors, unsigned int operateOn,
                              const std::string& logText, bool flag, const std::string& operatorText) {
  (void)flag;
  // Failures found before this call (in use, not found) stay in the map: the
  // caller reports them together with the deletion's own.
  TNAdapterGuard adapter;
  std::vector<int> ids;
  for (const TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
  std::list<TELinkweave> found;
  TNSDHDataMgrIF::GetFiberbyID(ids, found);
  std::list<unsigned long> nes;
  for (const TELinkweave& f : found) {
    nes.push_back(static_cast<unsigned long>(f.m_llSrcNeID));
    nes.push_back(static_cast<unsigned long>(f.m_llSnkNeID));
  }
  nes.sort();
  nes.unique();
  TNFiberAdapter::GetAllResourse(nes);
  if (VUDO_fiber::AdjustFiberSequence(found, 0) != 0) return 0;
  ZetoGnlTask* task = dynamic_cast<ZetoGnlTask*>(ZetoGetCurrentTask());
  unsigned int last = 0;
  const unsigned int mode = operateOn == 1 ? 1u : FIBER_DELETE_NE_AND_NM;
  for (const TELinkweave& f : found) {
    last = DeleteFiberAndNotif(f, true, mode, operatorText);
    if (!logText.empty()) {
      TEFiberLog log(f.m_iFiberID, std::string());
      log.m_strObjName += ", " + logText;
      log.WriteOperationLog(kDeleteLogCmd, ClientIP(task), 10, last, 0, 3);
    }
    if (last != 0) errors[f.m_iFiberID] = {f.m_strUniqueID, last};
    FiberTrace(3, "DeleteBatchFiber delete fiber id=%d, ret=%d", f.m_iFiberID, static_cast<int>(last));
  }
  for (const TELinkweave& f : found)
    if (errors.count(f.m_iFiberID) != 0) return FIBER_ERR_BATCH_DELETE_FAILED;
  return last;
}

TESingleReturn DeleteFibersByPackage(const std::list<TELinkweave>& fibers, int mode, bool forced,
                                     const std::string& text, FiberDeletePairList& pairs,
                                     const std::pair<int, int>& progress) {
  const int start = progress.first, end = progress.second;
  const bool report = end > start && start >= 0 && end <= 100;
  VUDO_util::fibre::TNProgressIF* progressIf = VUDO_util::fibre::TNProgressIF::Instance();
  if (fibers.size() <= FIBER_DELETE_PACKAGE) {
    if (progressIf == nullptr) return TESingleReturn(0);
    const TESingleReturn r = DeleteFiberBatchAndNotif(fibers, mode, forced, text, pairs);
    if (report) progressIf->SendProgress(end, "");
    return TESingleReturn(r.m_ulResult);
  }
  const size_t packages = (fibers.size() + FIBER_DELETE_PACKAGE - 1) / FIBER_DELETE_PACKAGE;
  unsigned int first = 0;
  auto it = fibers.begin();
  for (size_t i = 1; i <= packages; ++i) {
    std::list<TELinkweave> package;
    for (size_t n = 0; n < FIBER_DELETE_PACKAGE && it != fibers.end(); ++n, ++it) package.push_back(*it);
    const TESingleReturn r = DeleteFiberBatchAndNotif(package, mode, forced, text, pairs);
    if (progressIf == nullptr) return TESingleReturn(0);
    if (report)
      progressIf->SendProgress(start + static_cast<int>(static_cast<long long>(end - start) *
                                                        static_cast<long long>(i) / static_cast<long long>(packages)),
                               "");
    if (r.m_ulResult != 0) {
      FiberTrace(1, "DeleteNotify_i %d pkg failed %d", static_cast<int>(i), static_cast<int>(r.m_ulResult));
      if (first == 0) first = r.m_ulResult;
    }
  }
  return TESingleReturn(first);
}

void OnQifDeleteFibers(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnCreateFibersReq*>(reqIn);
  auto* rsp = dynamic_cast<qcommon::QAsnErrInfoReturn*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  // A server process, or a user with the command's right who manages both
  // ends of every fibre named and of every fibre they resolve to: else
  // refused before anything is asked or deleted.
  auto refuse = [&](uint32_t code) {
    FiberTrace(1, "[OnQifDeleteFibers] CheckTokenValid failed.");
    rsp->result = static_cast<long long>(code);
  };
  if (const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight); refused != 0)
    return refuse(refused);
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    rsp->result = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    FiberTrace(1, "[OnQifDeleteFibers]DBBackUp running[%d]", static_cast<int>(FIBER_ERR_DB_BACKUP));
    for (const qinventoryfiber::QAsnFiberInfo& msg : req->fiberInfoList) {
      qcommon::QAsnErrInfo* e = rsp->errList.GetOrCreate()->Append();
      *e->objID.Append() = static_cast<long long>(msg.fiberPhyID);
      e->errCode = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    }
    return;
  }
  const std::string taskFlag = req->taskflag ? req->taskflag.get()->str() : std::string();
  VUDO_util::TETaskContext context(task);
  context.SetTaskFlag("Nml_Fiber_Task_Flag", taskFlag);
  FiberTrace(2, "[OnQifDeleteFibers]delete fibers num=%d]", static_cast<int>(req->fiberInfoList.size()));

  std::list<TELinkweave> records;
  std::map<std::string, long long> phyIdByUnique;
  std::vector<uint64_t> neVec;
  for (const qinventoryfiber::QAsnFiberInfo& msg : req->fiberInfoList) {
    TELinkweave f;
    QAsnFiber2FiberData(msg, f);
    phyIdByUnique[f.m_strUniqueID] = static_cast<long long>(msg.fiberPhyID);
    neVec.push_back(static_cast<uint64_t>(f.m_llSrcNeID));
    neVec.push_back(static_cast<uint64_t>(f.m_llSnkNeID));
    records.push_back(f);
  }
  if (const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight, lwcaller::EndsOf(records));
      refused != 0)
    return refuse(refused);
  const size_t requested = records.size();
  std::sort(neVec.begin(), neVec.end());
  neVec.erase(std::unique(neVec.begin(), neVec.end()), neVec.end());
  const std::list<uint64_t> neIds(neVec.begin(), neVec.end());
  std::list<TELinkweave> cachedOfNEs;
  if (const uint32_t rc = FibersOfNEs(neIds, cachedOfNEs))
    FiberTrace(1, "[GetFiberByNE]error=%d]", static_cast<int>(rc));
  const ns_utilmib::TELinkweaveUpdateIDByUniqueID updateId;
  for (TELinkweave& r : records)
    for (const TELinkweave& c : cachedOfNEs) updateId(r, c);

  VUDO_util::TEMutexOperNEGuard neGuard(neIds, !req->mutexFlag);
  if (neGuard.GetErrorCode() != 0) {
    FiberTrace(1, "[OnQifDeleteFibers]]guardMutex err=%d", static_cast<int>(neGuard.GetErrorCode()));
    rsp->result = static_cast<long long>(static_cast<unsigned int>(neGuard.GetErrorCode()));
    return;
  }
  std::vector<int> inUse;
  if (taskFlag == "NotForced") {
    const int rc = CheckFiberFromNetWork(records, inUse);
    if (rc != 0) {
      FiberTrace(1, "[OnQifDeleteFibers]]CheckFiberFromNetWork for fiberlist size %d failed %d",
                 static_cast<int>(records.size()), rc);
      rsp->result = static_cast<long long>(static_cast<unsigned int>(rc));
      return;
    }
  }
  FiberDeleteErrorMap errors;
  std::list<TELinkweave> toDelete;
  for (const TELinkweave& r : records) {
    if (std::find(inUse.begin(), inUse.end(), r.m_iFiberID) != inUse.end()) {
      errors[r.m_iFiberID] = {r.m_strUniqueID, FIBER_ERR_FIBER_IN_USE};
      continue;
    }
    std::list<TELinkweave> between;
    TNSDHDataMgrIF::GetFiberBetweenNE(static_cast<uint64_t>(r.m_llSrcNeID), static_cast<uint64_t>(r.m_llSnkNeID),
                                      between);
    if (between.empty()) {
      errors[r.m_iFiberID] = {r.m_strUniqueID, FIBER_ERR_NO_FIBER};
      FiberTrace(2, "fiber: GetSrcSnkSameFiber empty in OnQifDeleteFibers! ");
      continue;
    }
    const TNCPPortIndex src = r.GetSrcPort(), snk = r.GetSnkPort();
    bool matched = false;
    for (const TELinkweave& c : between) {
      const bool same = c.GetSrcPort() == src && c.GetSnkPort() == snk && c.m_ucDirection == r.m_ucDirection;
      const bool crossed = c.GetSnkPort() == src && c.GetSrcPort() == snk && c.m_ucDirection == r.m_ucDirection &&
                           Crossable(r.m_ucDirection);
      if (same || crossed) {
        toDelete.push_back(c);
        matched = true;
        break;
      }
    }
    if (!matched) errors[r.m_iFiberID] = {r.m_strUniqueID, FIBER_ERR_NO_FIBER};
  }
  if (!toDelete.empty()) {
    if (const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight, lwcaller::EndsOf(toDelete));
        refused != 0)
      return refuse(refused);
    if (toDelete.size() > 1) {
      toDelete.sort();
      toDelete.unique();
    }
    const unsigned int rc =
        DeleteBatchFiber(toDelete, errors, static_cast<unsigned int>(static_cast<long long>(req->operateOn)),
                         std::string(), true, std::string());
    if (rc != 0)
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "OnQifCreateFibers DeleteBatchFiber failed.",
                 static_cast<int>(rc));
  }
  if (errors.empty()) {
    rsp->result = 0;
  } else {
    qcommon::QAsnErrInfoList* list = rsp->errList.GetOrCreate();
    for (const auto& [id, entry] : errors) {
      qcommon::QAsnErrInfo* e = list->Append();
      auto phy = phyIdByUnique.find(entry.first);
      *e->objID.Append() = phy != phyIdByUnique.end() ? phy->second : 0;
      e->errCode = static_cast<long long>(entry.second);
      *e->strOperDesc.GetOrCreate() = entry.first;
    }
    rsp->result = static_cast<long long>(errors.size() >= requested ? FIBER_ERR_ALL_FAILED : FIBER_ERR_SOME_FAILED);
  }
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}
