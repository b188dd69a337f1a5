// Deleting one fibre on the NM and the NEs, with a companion virtual fibre,
// and the default edge points of freshly stored fibres.

#include <algorithm>

#include "FiberChangeNotify.h"
#include "FiberCreate.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberNbiCreate.h"
#include "FiberOnNE.h"
#include "FiberToClient.h"
#include "TENetNotifyMgr.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"

using ns_utilmib::TELinkweave;

namespace {

constexpr unsigned int kNotifyWdmDeleted = 47;
constexpr int kLevelWdm = 12289;

}  // namespace

unsigned int DeleteFiberOnNM(const TELinkweave& fiber, unsigned int mode, bool allowVirtual,
                             const std::string& textIn) {
  std::string text = textIn;
  bool neMove = false;
  if (text.find("nemove") != std::string::npos) {
    text = "nm-fibermgr";
    neMove = true;
  }
  const std::list<TELinkweave> self{fiber};
  if (fiber.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL) {
    bool found = false;
    int vfId = 0;
    unsigned int rc = TNSDHDataMgrIF::GetVirtualFiberByPort(fiber.GetSrcPort(), fiber.GetSnkPort(), found, vfId);
    if (rc != 0) return rc;
    if (found) {
      if (!allowVirtual) return FIBER_ERR_VF_ON_PORT;
      if (vfId != 0) {
        TELinkweave vf;
        rc = TNSDHDataMgrIF::GetFiberbyID(vfId, vf);
        if (rc != 0) {
          FiberTraceStep("TNSDHDataMgrIF::GetFiberbyID error.", rc);
          return rc;
        }
        rc = DeleteFiberOnNM(vf, mode, true, "");
        if (rc != 0) return rc;
        TENetNotifyMgr* notify = TENetNotifyMgr::Instance();
        if (notify == nullptr) return 0xFFFFFFFF;
        notify->Notify(FIBER_NOTIFY_DELETED, std::list<int>{vfId});
        const std::list<TELinkweave> vfs{vf};
        TNFiberToClient::SendDeleteFiberNty(std::list<int>{vfId});
        TNFiberAdapter::SendDeleteFiberRelEvent(vfs, text);
        TNFiberAdapter::SendDeleteFiberToTopo(vfs);
      }
    }
  }
  const unsigned int rc = TNSDHDataMgrIF::DeleteTEFiber(fiber.m_iFiberID);
  if (rc != 0) return rc;
  TNFiberAdapter::SendDeleteFiberRelEvent(self, text);
  if (!neMove) {
    bool srcWdm = false, snkWdm = false;
    unsigned int w = TNFiberAdapter::IsWDMSlot(static_cast<unsigned long>(fiber.m_llSrcNeID), fiber.m_iSrcShelfID,
                                               static_cast<unsigned long>(fiber.m_llSrcSlotID), srcWdm);
    if (w != 0) {
      FiberTrace(1, "DeleteFiberOnNM call IsWDMSlot src failed, result=%d", static_cast<int>(w));
      return 0;
    }
    w = TNFiberAdapter::IsWDMSlot(static_cast<unsigned long>(fiber.m_llSnkNeID), fiber.m_iSnkShelfID,
                                  static_cast<unsigned long>(fiber.m_llSnkSlotID), snkWdm);
    if (w != 0) {
      FiberTrace(1, "DeleteFiberOnNM call IsWDMSlot snk failed, result=%d", static_cast<int>(w));
      return 0;
    }
    if (srcWdm && snkWdm && fiber.m_llSrcNeID != fiber.m_llSnkNeID) TNFiberAdapter::DefaultDelEdgePoint(fiber);
  }
  return 0;
}

unsigned int DeleteFiber(const TELinkweave& fiber, bool allowVirtual, unsigned int mode, const std::string& text) {
  if (mode == FIBER_DELETE_NOTHING) return 0;
  if (mode != FIBER_DELETE_NE_AND_NM) return DeleteFiberOnNM(fiber, mode, allowVirtual, text);
  const TESingleReturn ne = DeleteFiberOnNE(fiber.GetSrcPort(), fiber.GetSnkPort());
  if (ne.m_ulResult != 0) {
    FiberTraceStep("DeleteFiber DeleteFiberOnNE failed!", static_cast<long>(ne.m_ulResult));
    return static_cast<unsigned int>(ne.m_ulResult);
  }
  const unsigned int rc = DeleteFiberOnNM(fiber, FIBER_DELETE_NE_AND_NM, allowVirtual, text);
  if (rc != 0) {
    FiberTrace(1, "DeleteFiber DeleteFiberOnNM failed! %d", static_cast<int>(rc));
    // The NM still has the fibre: the NEs get it back.
    if (!fiber.IsOverEmsFiber()) CreateFiberOnNE(fiber.GetSrcPort(), fiber.GetSnkPort());
  }
  return rc;
}

unsigned int DeleteFiberAndNotif(const TELinkweave& fiber, bool allowVirtual, unsigned int mode,
                                 const std::string& text) {
  const unsigned int rc = DeleteFiber(fiber, allowVirtual, mode, text);
  if (mode == FIBER_DELETE_NOTHING) return rc;
  if (rc != 0) {
    FiberTrace(1, "DeleteFiberAndNotif -- DeleteFiber ERROR!  fiberId = %d, result = %d\n", fiber.m_iFiberID,
               static_cast<int>(rc));
    return rc;
  }
  TENetNotifyMgr* notify = TENetNotifyMgr::Instance();
  if (notify == nullptr) return 0xFFFFFFFF;
  const std::list<int> ids{fiber.m_iFiberID};
  const std::list<TELinkweave> self{fiber};
  notify->Notify(FIBER_NOTIFY_DELETED, ids);
  if (fiber.m_iLevel == kLevelWdm) notify->Notify(kNotifyWdmDeleted, ids);
  TNFiberToClient::SendDeleteFiberNty(ids);
  SendFiberChangeEvent(self, 2);
  TNFiberAdapter::SendDeleteFiberToTopo(self);
  DeleteFiberJumpers(fiber.m_iFiberID);
  return 0;
}

void CreateFiberEdgePoints(const std::list<TELinkweave>& fibers, std::list<FiberCreateItem>& items,
                           std::list<TELinkweave>& created, std::list<TELinkweave>& failed) {
  for (const TELinkweave& f : fibers) {
    const unsigned int rc = TNFiberAdapter::BacthDefaultCreateEdgePoint({f});
    if (rc == 0) continue;
    failed.push_back(f);
    auto item = std::find_if(items.begin(), items.end(), [&](const FiberCreateItem& i) { return i.m_fiber == f; });
    if (item != items.end()) item->m_ullResult = rc;
    auto c = std::find(created.begin(), created.end(), f);
    if (c != created.end()) created.erase(c);
    FiberTrace(1, "[BatchCreateFiberOnOSS]CreateEdgePoint fiberInfo= %s, ret=%d", f.toString().c_str(),
               static_cast<int>(rc));
  }
  if (failed.empty()) return;
  TNFiberAdapter::SendDeleteFiberRelEvent(failed, "");
  TNFiberDBAccess::DeleteBatchFibe(failed);
}
