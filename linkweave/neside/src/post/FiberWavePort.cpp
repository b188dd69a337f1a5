#include "FiberWavePort.h"

#include <algorithm>
#include <list>

#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberDBAccess.h"
#include "FiberOneBoards.h"
#include "TNFiberAdapter.h"
#include "UtilMibIds.h"

bool IsPortSupportWave(const TNNEInfo& ne, const TNCPInfo& board, const TNCPPort& portIn,
                       const std::vector<int>& portTypes) {
  if (!portTypes.empty() && std::find(portTypes.begin(), portTypes.end(), portIn.m_iPortType) == portTypes.end()) {
    FiberTrace(1, "[IsPortSupportWave]not support(%d)", portIn.m_iPortType);
    return false;
  }
  if (board.m_ulNeID == 0) {
    FiberTrace(1, "[IsPortSupportWave]cp not found! neid:%d, shelfid:%d, slotid:%d", static_cast<int>(board.m_ulNeID),
               board.m_iShelfID, static_cast<int>(board.m_ulSlotID));
    return false;
  }
  if (isVirtualNe(ne.m_ulNeID, ne.m_usNeType)) {
    FiberTrace(1, "[IsPortSupportWave]isSrcSDHVirtual");
    return false;
  }
  if (TNFiberAdapter::IsIFSlot(board) && portIn.m_iPortType != FIBER_PORT_TYPE_QMR_2 &&
      portIn.m_iPortType != FIBER_PORT_TYPE_QMR_1) {
    FiberTrace(1, "[IsPortSupportWave]IsIFSlot failed:");
    return false;
  }
  TNCPPort port = portIn;
  if (!FilterSrcPort(port)) return false;
  const ns_utilmib::TNCPPortIndex& x = port.m_index;
  if (ne.m_ulOneID == 0) return true;
  // The boards of the NE's ONE, from the inventory data layer: the port's
  // board must be one of that ONE the port names.
  std::list<ns_utilmib::TNOneCPKey> boards;
  const unsigned long rc = NeDBaccess::GetOneShelfSlot(boards, ne.m_ulOneID, ne.m_ulNeID);
  if (rc != 0) FiberTraceStep("call NeDBaccess::GetOneShelfSlot failed!", static_cast<long>(rc));
  const uint64_t one = FindOneByShelfSlot(boards, x.m_ulNeID, x.m_iShelfID, x.m_ulSlotID);
  if (one != x.m_ulOneID) {
    FiberTrace(1, "[IsPortSupportWave]ne %d, shelf %d, slot %d not in one %d", static_cast<int>(x.m_ulNeID),
               x.m_iShelfID, static_cast<int>(x.m_ulSlotID), static_cast<int>(x.m_ulOneID));
    return false;
  }
  return true;
}
