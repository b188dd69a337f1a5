// Levels and states of microwave links: links without a level get the
// smaller of their ports' levels at start-up, and a port's new work mode
// decides whether the two ends agree.

#include <algorithm>

#include "FiberChange.h"
#include "FiberDebug.h"
#include "FiberEventHandler.h"
#include "FiberInvRestAgent.h"
#include "FiberOperLog.h"
#include "FiberStartupFuncs.h"
#include "FiberTopoSync.h"
#include "InvRestAgent.h"
#include "ReliableEventParam.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "asnglobal.h"
#include "asntopo.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace VUDO_fiber {

// Sends one status entry for the link and folds the transport result and the topology's own answer
// into one code. The result is 0 only when the call succeeds and lstRet comes back empty; callers
// need no look at the answer itself.
uint32_t SendTopoQMRStateChg(uint32_t state, const TELinkweave& link) {
  std::string linkId;
  FiberIdToLinkID(link.m_iFiberID, linkId);
  AsnTopoStatusInfoReq req;
  AsnTopoStatusInfo* info = req.Append();
  info->strObjID = linkId;
  AsnSeviceState* st = info->oStatus.Append();
  st->iStatus = static_cast<long long>(state);
  st->iStatusMask = 7;
  st->iPos = 1;
  AsnEmsObjResp rsp;
  int rc = GetInvEmfRestAgent().TopoUpdateState(req, rsp);
  // The one link refused by the topology is a failure too.
  if (rc == 0 && rsp.lstRet.First() != nullptr) {
    // An entry in lstRet means a refusal even when its code is 0. The entry's code is taken first,
    // then the overall return code, and -1 when both are 0, so a refusal cannot be reported as
    // success.
    rc = static_cast<int>(rsp.lstRet.First()->iRet.Value());
    if (rc == 0) rc = static_cast<int>(rsp.iReturnCode.Value());
    if (rc == 0) rc = -1;
  }
  if (rc != 0) FiberTrace(1, "InvEmfRestAgent::TopoUpdateState Failed:%d", rc);
  return static_cast<uint32_t>(rc);
}

}  // namespace VUDO_fiber

// Gives microwave links at level 0 a level and sends them to the topology again. A failure on one
// link is traced and the loop goes on, so the return value tells only whether the fibre list could
// be read.
int RefreshMicroLinkLevel() {
  std::list<TELinkweave> all;
  if (const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(all, UINT64_MAX); rc != 0) {
    FiberTrace(1, "RefreshMicroLinkLevel GetAllFiber failed. %d", static_cast<int>(rc));
    return static_cast<int>(rc);
  }
  TEFiberLog log{std::string(), std::string()};
  for (TELinkweave& f : all) {
    // Level 0 stands for "not set yet". Links that already have a level are left alone, so a
    // repeated call does not touch them.
    if (f.m_usType != ns_utilmib::FIBER_TYPE_MICROWAVE || f.m_iLevel != 0) continue;
    unsigned int src = 0, snk = 0;
    unsigned int rc = TNFiberAdapter::GetQmrPortLevel(f.GetSrcPort(), src);
    if (rc == 0) rc = TNFiberAdapter::GetQmrPortLevel(f.GetSnkPort(), snk);
    // Both port levels are needed for the minimum. If either cannot be read, nothing has been sent
    // or stored yet and the link stays at level 0, so a later call picks it up again.
    if (rc != 0) {
      FiberTrace(1, "RefreshMicroLinkLevel TNFiberAdapter::GetQmrPortLevel failed. %d", static_cast<int>(rc));
      continue;
    }
    // The delete goes out while the link still has level 0, then the new level is stored, and the
    // create below carries that new level.
    if ((rc = TNFiberAdapter::SendDeleteFiberToTopo({f})) != 0) {
      FiberTrace(1, "RefreshMicroLinkLevel TNFiberAdapter::SendDeleteFiberToTopo failed. %d", static_cast<int>(rc));
      continue;
    }
    f.m_iLevel = static_cast<int>(std::min(src, snk));
    if ((rc = VUDO_fiber::ChangeFiber(f, log, f.m_ucState, "")) != 0) {
      FiberTrace(1, "RefreshMicroLinkLevel VUDO_fiber::ChangeFiber failed. %d", static_cast<int>(rc));
      continue;
    }
    if ((rc = TNFiberAdapter::SendCreateFiberToTopo({f}, 90)) != 0)
      FiberTrace(1, "RefreshMicroLinkLevel TNFiberAdapter::SendCreateFiberToTopo failed. %d", static_cast<int>(rc));
  }
  return 0;
}

// Handles a report of new port work modes in one of two ways, chosen by the mode of its first
// entry: either the links are only passed through ChangeFiber with their present state, or each
// new mode is compared with the level of the port at the other end.
void TNFiberEventHandler::OnWorkModeChange(const VUDO_util::ReliableEventParam* param) {
  if (param == nullptr) return;
  qinventoryfiber::QAsnQMRWorkModeChgRpt rpt;
  if (param->GetAsnEvent(rpt) != 0) {
    FiberTrace(1, "OnWorkModeChange: GetAsnEvent fail");
    return;
  }
  VUDO_util::AsnTrace(&rpt);
  FiberTrace(1, "The notification of WorkModeChange");
  TEFiberLog log{std::string(), std::string()};
  auto portOf = [](const qcommon::QAsnPortIndex& i, bool micro) {
    TNCPPortIndex p;
    p.m_ulNeID = static_cast<unsigned long>(i.neID.Value());
    p.m_ulSlotID = static_cast<unsigned long>(i.slotID.Value());
    const unsigned long port = static_cast<unsigned long>(i.portID.Value());
    // With micro set, the low 16 bits of the port are kept and the upper part is replaced, so port
    // 3 becomes 0xB0003. Without it the reported port is used unchanged.
    p.m_ulPortID = micro ? ((port & 0xFFFF) | 0xB0000) : port;
    return p;
  };
  const qinventoryfiber::QAsnQMRWorkModeInfo* first = rpt.qmrWorkModeInfoList.First();
  if (first != nullptr) {
    const long long mode = first->qmrWorkMode.Value();
    // The first entry decides for the whole report: with a mode from 0xE000 to 0xEFFF no entry
    // reaches the comparison further down. State and level are not altered here, and the port is
    // looked up as reported.
    if (mode >= 0xE000 && mode <= 0xEFFF) {
      for (const qinventoryfiber::QAsnQMRWorkModeInfo& e : rpt.qmrWorkModeInfoList) {
        const qcommon::QAsnPortIndex& i = *e.portIndex;
        FiberTrace(1, "[OnWorkModeChange]NE=%d, S=%d, PP=%d, workmode=%d", static_cast<int>(i.neID.Value()),
                   static_cast<int>(i.slotID.Value()), static_cast<int>(i.portID.Value()),
                   static_cast<int>(e.qmrWorkMode.Value()));
        TELinkweave link;
        if (GetFiberByMicroPort(portOf(i, false), link) != 0) continue;
        if (const uint32_t rc = VUDO_fiber::ChangeFiber(link, log, link.m_ucState, ""); rc != 0)
          FiberTrace(3, "FIBER_TRACE: '%s', errCode(%d). \n", "ChangeFiber failed.", static_cast<int>(rc));
      }
      return;
    }
  }
  for (const qinventoryfiber::QAsnQMRWorkModeInfo& e : rpt.qmrWorkModeInfoList) {
    const qcommon::QAsnPortIndex& i = *e.portIndex;
    const unsigned int mode = static_cast<unsigned int>(e.qmrWorkMode.Value());
    FiberTrace(1, "OnWorkModeChange NE=%d, S=%d, PP=%d, workmode=%d", static_cast<int>(i.neID.Value()),
               static_cast<int>(i.slotID.Value()), static_cast<int>(i.portID.Value()), static_cast<int>(mode));
    const TNCPPortIndex port = portOf(i, true);
    TELinkweave link;
    if (GetFiberByMicroPort(port, link) != 0) continue;
    if (link.m_usType != ns_utilmib::FIBER_TYPE_MICROWAVE) {
      FiberTrace(1, "OnWorkModeChange is not micro link.");
      continue;
    }
    // The report can come from either end. Knowing which one it is tells whose level to ask for
    // and, further down, which value belongs to the source.
    const bool atSource = link.GetSrcPort().isEqualOther(port);
    unsigned int other = 0;
    if (const unsigned int rc =
            TNFiberAdapter::GetQmrPortLevel(atSource ? link.GetSnkPort() : link.GetSrcPort(), other);
        rc != 0) {
      FiberTraceStep("TNFiberAdapter::GetQmrPortLevel failed.", static_cast<long>(rc));
      continue;
    }
    FiberTrace(1, "OnWorkModeChange GetQmrPortLevel get other level: %d", static_cast<int>(other));
    // Two modes from 0xF000 up agree even when they differ: 0xF064 and 0xF0C8 match, while 0xE and
    // 0xF do not.
    const bool agree = other == mode || (other >= 0xF000 && mode >= 0xF000);
    if (agree) {
      FiberTrace(1, "micro link recover.");
      // A link in state 0 whose level already equals the reported mode is neither stored nor sent
      // again.
      if (link.m_ucState == 0 && static_cast<unsigned int>(link.m_iLevel) == mode) continue;
      const unsigned int srcLevel = atSource ? mode : other;
      const unsigned int snkLevel = atSource ? other : mode;
      // Without a ratio the link takes the smaller of the two modes, as at start-up.
      if (link.m_strRatio.empty()) {
        link.m_iLevel = static_cast<int>(std::min(mode, other));
      } else {
        // The ratio is written source first, each side as its distance from 0xF000: 0xF064 at the
        // source and 0xF0C8 at the sink give "100Mbps:200Mbps". The level then follows the source.
        link.m_strRatio = std::to_string(static_cast<long>(srcLevel) - 0xF000) +
                          "Mbps:" + std::to_string(static_cast<long>(snkLevel) - 0xF000) + "Mbps";
        link.m_iLevel = static_cast<int>(srcLevel);
      }
      if (const uint32_t rc = VUDO_fiber::ChangeFiber(link, log, 0, ""); rc != 0)
        FiberTraceStep("VUDO_fiber::ChangeFiber failed.", static_cast<long>(rc));
      // The topology is told even when the store failed, because the two steps are traced and
      // handled separately.
      if (const uint32_t rc = VUDO_fiber::SendTopoQMRStateChg(0, link); rc != 0)
        FiberTraceStep("VUDO_fiber::SendTopoQMRStateChg  State clear failed.", static_cast<long>(rc));
    } else {
      FiberTrace(1, "micro link lever wrong.");
      // On disagreement only the state changes: 1 in the stored link and 7 towards the topology.
      // Level and ratio keep their values until the ends agree again.
      if (const uint32_t rc = VUDO_fiber::ChangeFiber(link, log, 1, ""); rc != 0)
        FiberTraceStep("VUDO_fiber::ChangeFiber failed.", static_cast<long>(rc));
      if (const uint32_t rc = VUDO_fiber::SendTopoQMRStateChg(7, link); rc != 0)
        FiberTraceStep("VUDO_fiber::SendTopoQMRStateChg failed.", static_cast<long>(rc));
    }
  }
}
