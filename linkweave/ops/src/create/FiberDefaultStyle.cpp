// The default link styles command (11535408) and the fibre ids of one NE.

#include "AsnFiberNeSide.h"
#include "FiberCmdHandlers.h"
#include "FiberCreate.h"
#include "Fiber_TypeMapping.h"
#include "SDHDataManager.h"
#include "TNLockMgr.h"
#include "VUDOCfgReturn.h"

// Answers the default style query with one entry per fibre type, and separately collects the ids
// of the fibres at one NE under a read of the shared fibre data.
void OnGetDefaultLinkStyle(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<asnfiber::AsnGetDefaultLinkStyleReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnGetDefaultLinkStyleRsp*>(rspIn);
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  if (req == nullptr || rsp == nullptr || conf == nullptr) return;
  std::map<int, FiberLinkStyle> styles;
  conf->GetDefaultLinkStyle(styles);
  for (const auto& [type, style] : styles) {
    asnfiber::AsnDefaultFiberLinkStyle* e = rsp->linkStyleList.Append();
    e->fiberType = type;
    e->linkStyle = style.m_iLinkStyle;
    e->linkWidth = style.m_iLinkWidth;
    e->linkDirection = style.m_iLinkDirection;
    // The stored style has no such setting here, so the answer always carries 0.
    e->applyAll = 0;
  }
  VUDO_util::CfgFillRspRslt(0, *rsp->result);
}

unsigned int GetFiberIDsByNE(unsigned long neId, std::vector<int>& ids) {
  ids.clear();
  // Held until return, so it covers the look-up; if it fails, the caller gets its code and an
  // empty list.
  TNGuardRoot guard(1, 0x12);
  if (guard.m_iResult != 0) return static_cast<unsigned int>(guard.m_iResult);
  std::list<ns_utilmib::TELinkweave> fibers;
  const unsigned int rc = SDHDataManager::Instance()->GetFiberByNE(std::list<uint64_t>{neId}, fibers);
  // Copied even when rc is non-zero, so callers must check the result before using the ids.
  for (const ns_utilmib::TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
  return rc;
}
