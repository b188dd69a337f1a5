// The lookup commands: fibres at ports (by port lists from the table, by a
// port FDN, by port pairs), the far ends of the fibres at ports, fibres by
// id, unique id and their names. All of them only read.
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "CmdMSG.h"
#include "DaoSession.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberCreate.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberFilterSql.h"
#include "FiberQueryCommon.h"
#include "FiberRights.h"
#include "InvUtil.h"
#include "SatchelRight.h"
#include "StrUID.h"
#include "TEOperErrorLogIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// A read: any known caller (a user with a valid token, a server process).
bool TokenValid(ZetoGnlTask* task) { return lwcaller::Check(task, lwcaller::CallerNeed::kToken) == 0; }

}  // namespace

// Appends one entry per fibre with its opposite end. The fibres must end on port: for one that
// does not, the comparison below fails and its source port would be answered.
void GetFiberOtherPort(const TNCPPortIndex& port, const std::list<TELinkweave>& fibers,
                       asnfiber::AsnFiberSrcSnkNEInfoList& out) {
  for (const TELinkweave& f : fibers) {
    asnfiber::AsnFiberPortInfo* info = out.Append();
    if (info == nullptr) {
      FiberTrace(1, "[GetFiberOtherPort]pAsnPortInfo is null.");
      continue;
    }
    // A match on the source gives the sink, otherwise the source. For a fibre from A to B, port A
    // yields B and port B yields A; a fibre with both ends on the port yields the port itself.
    const TNCPPortIndex far = port == f.GetSrcPort() ? f.GetSnkPort() : f.GetSrcPort();
    info->oneID = static_cast<long long>(far.m_ulOneID);
    TNCPPortIndex2AsnFiberPortInfo(far, *info);
  }
}

void OnGetFiberByPortIndex(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetFiberByPortIndexReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberByPortIndexRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnGetFiberByPortIndex] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::TEOperErrorLogGuard collector;
  lwcaller::Caller caller;
  // The refusal code is put into the response, so the client can tell a refusal from a search that
  // found nothing.
  if (const uint32_t refused =
          lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller)) {
    lwquery::SetResult(*rsp->result, refused);
    return;
  }
  // Both port lists are turned into one SQL condition, so a single query serves the request
  // however many ports it names.
  const std::string condition = BuildPortListCondition(req->asnSrcFiberPortInfoList, req->asnSnkFiberPortInfoList);
  std::list<TELinkweave> fibers;
  dao::CSqlSession session("InventoryDB");
  uint32_t rc = TNFiberDBAccess::GetFiberInfoByCondition(condition, fibers, session);
  if (rc == 0) {
    // The filter runs before the conversion, so fibres the caller may not see do not reach the
    // response. From here on rc is the code of the conversion.
    lwcaller::KeepVisibleFibres(caller, fibers);
    rc = TEFiber2AsnFiber(fibers, rsp->asnFiberList);
  } else {
    FiberTraceStep("TNFiberDBAccess::GetFiberInfoBySQl.", static_cast<long>(rc));
  }
  lwquery::SetResult(collector.Log(), *rsp->result, rc);
}

void OnGetFiberInfoByID(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberInfoByIDReq*>(reqPtr);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberInfoByIDRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnGetFiberInfoByID] pTask is null");
  if (!TokenValid(task)) {
    FiberTrace(1, "[OnGetFiberInfoByID] CheckTokenValid failed.");
    return;
  }
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::TEOperErrorLogIF* log = VUDO_util::TEOperErrorLogIF::Instance();
  if (log == nullptr) return;
  // Begin and End are paired by hand here, where other commands use a guard. There is no return
  // between them; an added one would have to call End first.
  log->Begin();
  uint32_t last = 0;
  for (const AsnTinyInt& i : req->fiberIDList) {
    const int id = static_cast<int>(i.Value());
    TELinkweave fiber;
    uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(id, fiber);
    if (rc == 0 && fiber.m_iFiberID != id) rc = 0x42008133;  // id 0: nothing read
    if (rc == 0) {
      Fiber2QAsnFiberTemplate(fiber, rsp->fiberInfoList.Append(), 0);
    } else {
      // The entry carries the code; the trace names the id.
      log->AddError(rc, std::string());
      FiberTrace(1, "Failed to get the information of the fiber id: %d !", id);
      // A failed id does not stop the loop, and the last failure decides the overall result. For
      // ids 5, 6 and 7 with 6 not found, 5 and 7 are answered, one error is logged and the result
      // is 0x42008133.
      last = rc;
    }
  }
  log->SetResult(last);
  log->FillQErrInfoReturn(*rsp->result);
  log->End();
}

void OnQueryFiberByPort(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnQueryFiberByPortReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnQueryFiberByPortRsp*>(rspPtr);
  const std::string stamp = std::to_string(static_cast<long>(std::time(nullptr)));
  FiberTrace(1, "%s:%d:%s,QueryFiber:OnQueryFiberByPort begin!", __FILE__, __LINE__, stamp.c_str());
  if (task == nullptr) FiberTrace(1, "[OnQueryFiberByPort] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  lwcaller::Caller caller;
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller) != 0) return;
  const std::string fdn = req->pathInfo->strFDN.str();
  FiberTrace(1, "[OnQueryFiberByPort] Port FDN is %s.", fdn.c_str());
  const TNCPPortIndex port = lwquery::PortIndexOfFdn(fdn, "OnQueryFiberByPort");
  std::vector<int> ids;
  uint32_t rc = 0;
  // The filled parts of the index decide how wide the search is, and the tests run from widest to
  // narrowest. NE 7 alone finds the fibres of the NE, NE 7 with slot 3 those of the slot, and a
  // port id as well leads to the exact port lookup in the last branch.
  if (port.m_ulOneID != 0 && port.m_ulNeID == 0) {
    rc = TNSDHDataMgrIF::GetFiberIDByONE(port.m_ulOneID, ids);
    if (rc != 0) FiberTraceStep("call TNSDHDataMgrIF::GetFiberByONE error.", static_cast<long>(rc));
  } else if (port.m_ulSlotID == 0 && port.m_ulPortID == 0 && port.m_ulNeID != 0) {
    // Slot and port are 0 but an NE is given, so the whole NE is searched. A client name is not
    // considered in this branch.
    rc = GetFiberIDsByNE(port.m_ulNeID, ids);
    if (rc != 0) FiberTraceStep("call TNSDHDataMgrIF::GetFiberByNE error.", static_cast<long>(rc));
  } else if (port.m_ulSlotID == 0 && port.m_ulPortID == 0 && port.m_strCliName.empty()) {
    // Neither NE nor ONE: nothing to look for.
  } else if (port.m_ulSlotID != 0 && port.m_ulPortID == 0) {
    // With a slot but no port id, a client name still identifies a port, so it narrows the search
    // from the slot to that name.
    if (port.m_strCliName.empty())
      rc = GetFiberIDBySlot(port.m_ulNeID, port.m_iShelfID, static_cast<long>(port.m_ulSlotID), ids);
    else
      rc = GetFiberIDByPortOfNE(port.m_ulNeID, port.m_iShelfID, static_cast<long>(port.m_ulSlotID), port.m_strCliName,
                                ids);
    if (rc != 0) FiberTraceStep("call TNSDHDataMgrIF::GetFiberBySlot error.", static_cast<long>(rc));
  } else {
    rc = TNSDHDataMgrIF::GetFiberIDByPort(port, ids);
    if (rc != 0) FiberTraceStep("call TNSDHDataMgrIF::GetFiberByPort error.", static_cast<long>(rc));
  }
  FiberTrace(1, "[OnQueryFiberByPort] size of vecFiberID is %d.", static_cast<int>(ids.size()));
  // Applied after the branches, so the same visibility rule holds however the ids were found.
  lwcaller::KeepVisible(caller, ids);
  for (int id : ids) *rsp->listOfId.Append() = id;
  VUDO_util::CfgFillRspRslt(rc, *rsp->theResult);
}

// Command 11536436: fibres by (A, Z) port FDN pairs.
void QCMD_QueryFiberByPort(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnQueryFiberByPortReq*>(reqPtr);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnQueryFiberByPortRsp*>(rspPtr);
  // Unlike most commands here, a missing task also ends the command, before the caller check uses
  // it.
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "QAsnQueryFiberByPortReq Parameter Invalid.\n");
    return;
  }
  lwcaller::Caller caller;
  if (const uint32_t refused =
          lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller)) {
    lwquery::SetResult(*rsp->result, refused);
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  // The A and Z ends stay together as pairs, in the order of the request, so the lookup gets both
  // ends of a wanted fibre and not two loose port lists.
  std::list<TNSDHDataMgrIF::PortPair> pairs;
  for (const qinventoryfiber::QAsnFiberPortpair& p : req->portInfoList)
    pairs.emplace_back(lwquery::PortIndexOfFdn(p.aPortIndex->strFDN.str(), "QCMD_QueryFiberByPort"),
                       lwquery::PortIndexOfFdn(p.zPortIndex->strFDN.str(), "QCMD_QueryFiberByPort"));
  std::list<TELinkweave> fibers;
  uint32_t rc = GetFiberByPortPairs(pairs, fibers);
  if (rc != 0) {
    FiberTrace(1, "QAsnQueryFiberByPortReq TNSDHDataMgrIF::GetFiberInfoByPortIndex failed.");
    lwquery::SetResult(*rsp->result, rc);
    return;
  }
  lwcaller::KeepVisibleFibres(caller, fibers);
  rc = FiberDataLst2SimQAsnFiber(fibers, rsp->fiberInfoList);
  if (rc != 0) FiberTrace(1, "QAsnQueryFiberByPortReq TNFiberUtil::FiberDataLst2SimQAsnFiber failed.");
  lwquery::SetResult(*rsp->result, rc);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

// Works in two passes: the first gathers the ports of all signs for one common read, the second
// hands the fibres found back to the sign that asked.
void OnGetFiberLstOtherEnd(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnQueryAnotherEndPortLstReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnQueryAnotherEndPortLstRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnGetFiberLstOtherEnd] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  lwcaller::Caller caller;
  if (const uint32_t refused =
          lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller)) {
    lwquery::SetResult(*rsp->result, refused);
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  std::list<TNCPPortIndex> ports;
  for (const asnfiber::AsnAnotherPortSign& sign : req->portsignlst)
    for (const asnfiber::AsnPathInfo& p : sign.portFdnInfoLst) {
      TNCPPortIndex index;
      UMINV_util::ParseIndexFromFDN(p.strFDN.str(), index);
      ports.push_back(index);
    }
  std::map<TNCPPortIndex, std::list<TELinkweave>> byPort;
  // An error here does not end the command. The signs are answered with what byPort holds, and rc
  // is reported in the result.
  const uint32_t rc = TNSDHDataMgrIF::GetFiberByPort(ports, byPort);
  if (rc != 0)
    FiberTraceStep("[OnGetFiberLstOtherEnd]call TNSDHDataMgrIF::GetFiberByPort error.", static_cast<long>(rc));
  // Filtering the shared map once covers all signs, including those that name the same port.
  for (auto& [port, atPort] : byPort) lwcaller::KeepVisibleFibres(caller, atPort);
  for (const asnfiber::AsnAnotherPortSign& sign : req->portsignlst) {
    asnfiber::AsnAnotherFiberPortSign* out = rsp->anotherEndPortList.Append();
    if (out == nullptr) {
      FiberTrace(1, "[OnGetFiberLstOtherEnd]pFiberPortInfo is null.");
      continue;
    }
    // The identifier is echoed so the client can match answers to its questions. A sign gets its
    // entry even when no fibre was found at its ports.
    out->identifier = sign.identifier.str();
    for (const asnfiber::AsnPathInfo& p : sign.portFdnInfoLst) {
      TNCPPortIndex index;
      // The FDN is parsed the same way as in the first pass, so the index equals the key used for
      // the read.
      UMINV_util::ParseIndexFromFDN(p.strFDN.str(), index);
      auto it = byPort.find(index);
      if (it != byPort.end()) GetFiberOtherPort(index, it->second, out->anotherEndPortLst);
    }
  }
  lwquery::SetResult(*rsp->result, rc);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void OnGetFiberOtherEnd(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnQueryAnotherEndPortReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnQueryAnotherEndPortRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnGetFiberOtherEnd] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  lwcaller::Caller caller;
  if (const uint32_t refused =
          lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller)) {
    VUDO_util::CfgFillRspRslt(refused, *rsp->result);
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  uint32_t rc = 0;
  const std::string fdn = req->portFdnInfo->strFDN.str();
  // An empty FDN is not an error: the answer is result 0 with no ports.
  if (!fdn.empty()) {
    TNCPPortIndex index;
    UMINV_util::ParseIndexFromFDN(fdn, index);
    std::list<TELinkweave> fibers;
    rc = TNSDHDataMgrIF::GetFiberByPort(std::list<TNCPPortIndex>{index}, fibers);
    if (rc != 0) {
      FiberTraceStep("[OnGetFiberOtherEnd]call TNSDHDataMgrIF::GetFiberByPort error.", static_cast<long>(rc));
    } else {
      // Only the fibres that end on the port itself (the read looks at the
      // fibres of the port's NE).
      std::list<TELinkweave> atPort;
      // GetFiberOtherPort relies on this test. Without it, a fibre elsewhere on the same NE would
      // be answered with its source port as if it were a far end.
      for (const TELinkweave& f : fibers)
        if (f.GetSrcPort() == index || f.GetSnkPort() == index) atPort.push_back(f);
      lwcaller::KeepVisibleFibres(caller, atPort);
      GetFiberOtherPort(index, atPort, rsp->anotherEndPortList);
    }
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void OnGetFiberIDByUniqueID(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  if (!TokenValid(task)) {
    FiberTrace(1, "CheckTokenValid failed\n");
    return;
  }
  auto* req = dynamic_cast<asnfiber::AsnGetFiberIDByUniqueIDReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberIDByUniqueIDRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "AsnGetFiberIDByUniqueIDReq Parameter Invalid.\n");
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  // Starts as success; the later steps overwrite it, so their order decides which code the client
  // sees.
  lwquery::SetResult(*rsp->result, 0);
  std::set<std::string> wanted;
  // The set drops repeated ids, so an unknown id named twice is reported as one error.
  for (const AsnOcts& s : req->fiberUniqueIDlst) wanted.insert(s.str());
  std::list<TELinkweave> fibers;
  std::map<std::string, TELinkweave> byNative;
  const uint32_t rc = TNSDHDataMgrIF::GetFiberbyNativeID(wanted, fibers, byNative);
  if (rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '[FAsn:GetFiberbyNativeID]GetFiberbyNativeID failed %d', errCode(%d). \n",
               static_cast<int>(rc), static_cast<int>(rc));
    lwquery::SetResult(*rsp->result, rc);
  } else {
    // One fibre list is judged as a whole: a refusal answers no ids, and the early return also
    // skips the report of ids that were not found.
    const uint32_t managed = lwquery::CheckManagedEnds(fibers);
    if (managed != 0) {
      lwquery::SetResult(*rsp->result, managed);
      return;
    }
    for (const TELinkweave& f : fibers) *rsp->fiberIdList.Append() = f.m_iFiberID;
  }
  bool missing = false;
  // Names the ids without a fibre one by one. If A and B are wanted and just A exists, the answer
  // holds the id of A, an error entry for B and kSomeFailed as the overall result.
  for (const std::string& s : wanted)
    if (byNative.count(s) == 0) {
      missing = true;
      lwquery::AddError(*rsp->result, s, lwquery::kNotFound);
    }
  if (missing) lwquery::SetResult(*rsp->result, lwquery::kSomeFailed);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void OnGetFiberNameByID(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetFiberNameByIDReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberNameByIDRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  lwquery::SetResult(*rsp->result, 0);
  // This command asks for the command's right, while the other lookups here are content with a
  // valid token. Names are then answered without a filter per fibre.
  const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight);
  if (right != 0) {
    lwquery::SetResult(*rsp->result, right);
    return;
  }
  std::vector<int> ids;
  for (const AsnInt& i : req->lstFiberID) ids.push_back(static_cast<int>(i.Value()));
  // An empty request list means the names of all fibres.
  if (ids.empty()) TNSDHDataMgrIF::GetAllFiberID(ids);
  VUDO_util::TEOperErrorLogGuard collector;
  VUDO_util::TEOperErrorLogIF* log = collector.Log();
  if (log == nullptr) return;
  uint32_t last = 0;
  for (int id : ids) {
    TELinkweave fiber;
    uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(id, fiber);
    // The read may return 0 without a fibre, for example for id 0; comparing the ids turns that
    // into an error instead of an entry with an empty name.
    if (rc == 0 && fiber.m_iFiberID != id) rc = 0x42008133;
    if (rc == 0) {
      asnfiber::AsnFiberID2Name* e = rsp->lstFiberID2Name.Append();
      e->id = id;
      e->name = fiber.m_strName;
    } else {
      log->AddError(rc, std::string());
      FiberTrace(1, "Failed to get the information of the fiber id: %d !", id);
      last = rc;
    }
  }
  // Names that were found stay in the answer even when other ids failed; the result then carries
  // the code of the last failure.
  lwquery::SetResult(log, *rsp->result, last);
}
