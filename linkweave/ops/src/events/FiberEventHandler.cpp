// The fibre module's reliable-event handler and the shared topology-link and
// microwave-port functions.

#include "FiberEventHandler.h"

#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberNeModify.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SDHDataManager.h"
#include "TEEventMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "asnglobal.h"
#include "qcommon.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// Connects the fibre module to the reliable events: an object of this class subscribes to the
// codes in kFiberEventCodes when built and gives them up when destroyed. Events arrive in
// ProcessEvent, and DispatchFiberEvent picks the handler by event code after ruling out a null
// parameter. The free functions beside the class turn board indexes into plain records and send
// topology links out for deletion, collecting the results from the event object itself.
TNFiberEventHandler::TNFiberEventHandler() {
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) return;
  for (unsigned long code : kFiberEventCodes) proxy->subscribe(this, code, FIBER_EVENT_TASK_MGR);
}

// Walks the same code table as the constructor, so a code added there is covered on both sides.
TNFiberEventHandler::~TNFiberEventHandler() {
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) return;
  for (unsigned long code : kFiberEventCodes) proxy->unsubscribe(this, code);
}

int TNFiberEventHandler::ProcessEvent(unsigned long eventId, unsigned long, VUDO_util::ReliableEventParam* param) {
  return DispatchFiberEvent(eventId, param);
}

// The shared function gets the write as a callback, which stores the new name through the database
// access class.
void TNFiberEventHandler::OnNeModify(const VUDO_util::ReliableEventParam* param) {
  OnNeModifyEvent(param, [](unsigned long neId, const std::string& name) {
    return TNFiberDBAccess::ModifyNeName(static_cast<int>(neId), name);
  });
}

// The null test here is the one the handlers rely on: OnNeDelete, OnPortDelete and others use
// param without checking it. Each branch returns 0, so a handler's failure shows in the trace and
// not in the return value.
int TNFiberEventHandler::DispatchFiberEvent(unsigned long eventId, const VUDO_util::ReliableEventParam* param) {
  if (param == nullptr) return 0;
  switch (eventId) {
    case FIBER_EVENT_PORT_DELETE:
      OnPortDelete(param);
      return 0;
    case FIBER_EVENT_CP_DELETE:
      OnCpDelete(param);
      return 0;
    case FIBER_EVENT_NE_DELETE:
      OnNeDelete(param);
      return 0;
    case FIBER_EVENT_ONE_DELETE:
      OnOneDelete(param);
      return 0;
    case FIBER_EVENT_PORT_MODIFY:
      OnPortModify(param);
      return 0;
    case FIBER_EVENT_NE_MODIFY:
      OnNeModify(param);
      return 0;
    case FIBER_EVENT_ONE_MODIFY:
      OnOneModify(param);
      return 0;
    case FIBER_EVENT_CP_MODIFY:
      OnCpModify(param);
      return 0;
    case FIBER_EVENT_PORT_REG_ENABLE:
      OnPortRegEnable(param);
      return 0;
    case FIBER_EVENT_WORK_MODE:
      OnWorkModeChange(param);
      return 0;
    case FIBER_EVENT_NE_RELOAD:
      OnNeReload(param);
      return 0;
    default:
      return 0;
  }
}

// Finds the fibre on a port whose id may be stored with a different upper part. The port is tried
// as given first, then in up to two variants.
uint32_t TNFiberEventHandler::GetFiberByMicroPort(const TNCPPortIndex& port, TELinkweave& fiber) {
  int outId = -1;
  int inId = -1;
  pSDHDataManager->GetFiberIDByPortIndex(port, outId, inId);
  for (unsigned long kind : {0xB0000UL, 0x100000UL}) {
    if (outId >= 1) break;
    TNCPPortIndex alt = port;
    // Keeps the low 16 bits and replaces what is above them: 0x30002 is tried as 0xB0002 and then
    // as 0x100002. All other fields stay those of the given port.
    alt.m_ulPortID = (port.m_ulPortID & 0xFFFF) | kind;
    pSDHDataManager->GetFiberIDByPortIndex(alt, outId, inId);
  }
  if (outId < 1) FiberTrace(1, "TNFiberEventHandler::GetFiberByMicroPort get null fiberid");
  // The read answers 0x42008133 for an id that no fibre has (the port index
  // gives -1 for none; id 0, which the read takes for no fibre, never comes).
  uint32_t rc = outId != 0 ? TNSDHDataMgrIF::GetFiberbyID(outId, fiber) : FIBER_ERR_NOT_CACHED;
  if (rc != 0)
    FiberTrace(1, "TNFiberEventHandler::GetFiberByMicroPort call TNSDHDataMgrIF::GetFiberbyID.failed:%d,fiberid=%d",
               static_cast<int>(rc), outId);
  return rc;
}

void CPIndexList2CPInfo(const qcommon::QAsnCPIndexList& list, std::vector<TNCPInfo>& boards) {
  boards.clear();
  for (const qcommon::QAsnCPIndex& i : list) {
    TNCPInfo b;
    b.m_ulNeID = static_cast<unsigned long>(i.neID.Value());
    // An absent shelf or sub-slot becomes -1. OnCpDelete depends on this, as it takes a sub-slot
    // of -1 for the whole slot.
    b.m_iShelfID = i.shelfID.get() != nullptr ? static_cast<int>(i.shelfID.get()->Value()) : -1;
    b.m_ulSlotID = static_cast<unsigned long>(i.slotID.Value());
    b.m_iSubSlotID = i.subSlotID.get() != nullptr ? static_cast<int>(i.subSlotID.get()->Value()) : -1;
    boards.push_back(b);
  }
}

// Returns 0 for an empty list without sending anything, and otherwise adds one error entry for
// each link that failed.
int sendTopoLinkDelPara(uint32_t arg1, int32_t arg2, const std::list<std::string>& linkIds, AsnErrInfoList& errors) {
  if (linkIds.empty()) return 0;
  auto* param = new TopoLinkDelEventParam();
  // This reference keeps param alive across the dispatch, since the results are read from it
  // afterwards. Each path below has to release it once.
  param->AddRef(1);
  param->m_lstLinkID = linkIds;
  param->m_uArg1 = arg1;
  param->m_iArg2 = arg2;
  TEEventMgr* mgr = TEEventMgr::Instance();
  if (mgr == nullptr) {
    FiberTrace(1, "[sendTopoLinkDelPara] TEEventMgr::Instance() return null");
    param->Release(1);
    return -1;
  }
  mgr->DispatchEvent(FIBER_EVENT_TOPO_LINK_DEL, 0, param);
  uint64_t failed = 0;
  for (const auto& [link, result] : param->m_mapResult) {
    if (result == 0) continue;
    ++failed;
    AsnErrInfo* e = errors.Append();
    e->strObjName = link;
    e->errCode = static_cast<long long>(result);
  }
  // Copied before the release, after which param must not be touched.
  const uint64_t processed = param->m_operRlt;
  FiberTrace(3, "[sendTopoLinkDelPara] operRlt=%d.", static_cast<int>(processed));
  param->Release(1);
  // Of 3 processed links, 3 failures give the first code and 1 gives the second. When nothing was
  // processed, 0 equals 0 and the answer is also that all failed.
  if (failed == processed) return static_cast<int>(FIBER_ERR_TOPO_DEL_ALL_FAILED);
  if (failed > 0 && failed < processed) return static_cast<int>(FIBER_ERR_TOPO_DEL_PART_FAILED);
  return 0;
}
