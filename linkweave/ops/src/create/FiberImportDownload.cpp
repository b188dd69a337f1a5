// Creation of the fibres of a script import, and the two commands that write
// fibres the NM holds onto their NEs (11536342 inside single NEs, 11536343
// between the NEs of a list).

#include <set>

#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberNbiCreate.h"
#include "FiberOnNE.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOScriptErrMgr.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;

namespace {

constexpr unsigned int kNoResponse = 0x4200813C;

// The fibres' creation on their NEs; one error entry per failed fibre.
int SetCreateFiberOnNEResult(const std::list<TELinkweave>& fibers, qinventoryfiber::QAsnDownloadFiberRsp* rsp) {
  if (rsp == nullptr) return static_cast<int>(kNoResponse);
  size_t failed = 0;
  for (const TELinkweave& f : fibers) {
    const TESingleReturn r = CreateFiberOnNE(f.GetSrcPort(), f.GetSnkPort());
    if (r.m_ulResult == 0) continue;
    ++failed;
    qinventoryfiber::QAsnFiberError* e = rsp->fiberErrorList.Append();
    if (e == nullptr) {
      FiberTrace(1, "SetCreateFiberOnNEResult pOneFiber or pOneFiber->errInfo or pOneFiber->fiberlink is null");
      return -1;
    }
    e->errInfo->isSuccess = false;
    *e->errInfo->retCode = static_cast<long long>(static_cast<unsigned int>(r.m_ulResult));
    *e->errInfo->reason = r.m_strReason;
    Fiber2QAsnFiberTemplate(f, e->fiberlink.get(), 0);
  }
  if (rsp->errInfo.get() == nullptr) {
    FiberTrace(1, "SetCreateFiberOnNEResult pRsp->errInfo is null");
    return -1;
  }
  rsp->errInfo->result = failed == 0 ? 0 : static_cast<long long>(failed == fibers.size() ? 0x42008120 : 0x42008121);
  return 0;
}

// The download: `inter` takes the fibres between two listed NEs, otherwise
// those inside one listed NE.
// The caller: a server process, or a user with the command's right who
// manages every NE listed and both ends of every fibre written; a refused
// right or NE is answered with the refusal.
void Download(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task, bool inter) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnDownloadFiberReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnDownloadFiberRsp*>(rspIn);
  // A request without a valid token is not served and gets no answer fields.
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) {
    VUDO_util::TETrace("CheckTokenValid failed\n");
    return;
  }
  const bool hasErrInfo = rsp != nullptr && rsp->errInfo.get() != nullptr;
  auto refuse = [&](uint32_t code) {
    if (hasErrInfo) rsp->errInfo->result = static_cast<long long>(code);
  };
  if (const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight); refused != 0)
    return refuse(refused);
  if (req == nullptr) return;
  VUDO_util::AsnTrace(req);
  std::set<long> nes;
  for (const AsnTinyInt& ne : req->neIDList) nes.insert(static_cast<long>(static_cast<long long>(ne)));
  const char* noErrInfo =
      inter ? "[QCMD_DOWNLOAD_FIBER_INTERNE] pRsp->errInfo is null" : "[QCMD_DOWNLOAD_FIBER_INTRA] pRsp->errInfo is null";
  if (nes.size() < (inter ? 2u : 1u)) {
    if (inter) {
      if (hasErrInfo) rsp->errInfo->result = 0;
      FiberTrace(1, "[QCMD_DOWNLOAD_FIBER_INTERNE] ne count = %d", static_cast<int>(nes.size()));
    } else if (!hasErrInfo) {
      FiberTrace(1, "%s", noErrInfo);
    } else {
      rsp->errInfo->result = 0;
      FiberTrace(1, "[QCMD_DOWNLOAD_FIBER_INTRA] ne count = 0");
    }
    return;
  }
  std::list<TELinkweave> all;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(all, 0xFFFFFFFF);
  if (rc != 0) {
    if (!hasErrInfo) {
      FiberTrace(1, "%s", noErrInfo);
      return;
    }
    rsp->errInfo->result = static_cast<long long>(rc);
    FiberTraceStep(inter ? "[QCMD_DOWNLOAD_FIBER_INTERNE]GetAllFiber failed, ret: %d"
                         : "[QCMD_DOWNLOAD_FIBER_INTRA]GetAllFiber failed,errCode=%d",
                   static_cast<long>(rc));
    return;
  }
  std::list<TELinkweave> kept;
  for (const TELinkweave& f : all) {
    const bool a = nes.count(f.m_llSrcNeID) != 0, z = nes.count(f.m_llSnkNeID) != 0;
    if (inter ? (f.m_llSrcNeID != f.m_llSnkNeID && a && z) : (f.m_llSrcNeID == f.m_llSnkNeID && a)) kept.push_back(f);
  }
  std::set<uint64_t> touched = lwcaller::EndsOf(kept);
  for (long ne : nes) lwcaller::AddEnd(0, ne, touched);
  if (const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight, touched); refused != 0)
    return refuse(refused);
  const int r = SetCreateFiberOnNEResult(kept, rsp);
  if (r != 0)
    FiberTraceStep(inter ? "[QCMD_DOWNLOAD_FIBER_INTERNE]SetCreateFiberOnNEResult failed,errCode=%d"
                         : "[QCMD_DOWNLOAD_FIBER_INTRA]SetCreateFiberOnNEResult failed,errCode=%d",
                   r);
  if (rsp != nullptr) VUDO_util::AsnTrace(rsp);
}

}  // namespace

void CreateImportFibers(std::list<FiberCreateItem>& items, const std::string& scriptFile) {
  if (items.empty()) return;
  const unsigned int rc = BatchCreateFiberAndNotif(items, dynamic_cast<ZetoGnlTask*>(ZetoGetCurrentTask()), 1800);
  if (rc != 0) FiberTrace(1, "Fail to create fiber when importing! error=%d", static_cast<int>(rc));
  for (const FiberCreateItem& item : items) {
    if (item.m_ullResult < 2) continue;
    VUDO_script::TEScriptErrMgr* errors = VUDO_script::TEScriptErrMgr::Instance();
    if (errors == nullptr) return;
    errors->AppendScriptResult(scriptFile, static_cast<int32_t>(item.m_ullLineNo), item.m_ullResult, item.m_strErrText);
    FiberTrace(1, "Fill errcode to script frame.lineno:%d, errorcode:%d", static_cast<int>(item.m_ullLineNo),
               static_cast<int>(item.m_ullResult));
  }
}

void OnDownloadIntraNeFibers(AsnType* req, AsnType* rsp, ZetoGnlTask* task) { Download(req, rsp, task, false); }

void OnDownloadInterNeFibers(AsnType* req, AsnType* rsp, ZetoGnlTask* task) { Download(req, rsp, task, true); }
