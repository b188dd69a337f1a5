// Microwave port levels and the level of a fibre from its two ends.
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "TNFiberAdapter.h"

using ns_utilmib::TNCPPortIndex;

namespace {

bool IsQmrPortType(int type) { return type == FIBER_PORT_TYPE_QMR_1 || type == FIBER_PORT_TYPE_QMR_2; }

// The failure traces of one form of the query.
struct WaveLevelTexts {
  const char* noInterface;
  const char* failed;  // result, then NE id, slot and port
};

// The failed texts serve as format strings in QueryWaveLevel, so each must keep four %d in this
// order: result, NE, slot, port.
constexpr WaveLevelTexts kIndexTexts{"In TNFiberAdapter::GetPortLevel: Failed to get the pointer of fiberInvtIf",
                                     "In TNFiberAdapter::GetPortLevel: Called GetWavePortLevel. result: %d. "
                                     "Failed to get the level of ports : ne %d slot %d port %d"};
constexpr WaveLevelTexts kRecordTexts{
    "[GetQmrPortLevel]In TNFiberAdapter::GetPortLevel: Failed to get the pointer of fiberInvtIf",
    "[GetQmrPortLevel]In TNFiberAdapter::GetPortLevel: Called GetWavePortLevel. result: %d. "
    "Failed to get the level of ports : ne %d slot %d port %d"};

// Common body of both GetQmrPortLevel forms, which differ only in the texts they trace. level is
// written only on success, and a port absent from the reply reads as level 0.
unsigned int QueryWaveLevel(const TNCPPortIndex& port, unsigned int& level, const WaveLevelTexts& texts) {
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "%s", texts.noInterface);
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::map<TNCPPortIndex, int> levels;
  const unsigned long rc = itf->GetWavePortLevel(std::list<TNCPPortIndex>{port}, levels);
  if (rc != 0) {
    FiberTrace(1, texts.failed, static_cast<int>(rc), static_cast<int>(port.m_ulNeID),
               static_cast<int>(port.m_ulSlotID), static_cast<int>(port.m_ulPortID));
    return static_cast<unsigned int>(rc);
  }
  auto it = levels.find(port);
  level = it != levels.end() ? static_cast<unsigned int>(it->second) : 0;
  return 0;
}

}  // namespace

unsigned int TNFiberAdapter::GetQmrPortLevel(const TNCPPortIndex& port, unsigned int& level) {
  return QueryWaveLevel(port, level, kIndexTexts);
}

unsigned int TNFiberAdapter::GetQmrPortLevel(const TNCPPort& port, unsigned int& level) {
  // For other port types this is a success that leaves level as it was, so the caller must give it
  // a value beforehand.
  if (!IsQmrPortType(port.m_iPortType)) return 0;
  return QueryWaveLevel(port.m_index, level, kRecordTexts);
}

// Picks the level of one end in a fixed order: a WDM board decides regardless of the port, then a
// QMR port is asked for its current level, and otherwise the level stored in the port record
// counts.
unsigned int GetFiberEndLevel(const TNCPInfo& board, const TNCPPort& port) {
  if (TNFiberAdapter::IsWDMSlot(board)) return FIBER_LEVEL_WDM;
  if (IsQmrPortType(port.m_iPortType)) {
    unsigned int level = 0;
    const unsigned int rc = TNFiberAdapter::GetQmrPortLevel(port.m_index, level);
    // A successful answer is taken even when it is 0; only a failed query falls through to the
    // stored level.
    if (rc == 0) return level;
    FiberTraceStep("GetQmrPortLevel failed.", rc);
  }
  return port.m_uiLevel;
}

unsigned int GetFiberLevelByPorts(const TNCPInfo& boardA, const TNCPInfo& boardZ, const TNCPPort& portA,
                                  const TNCPPort& portZ) {
  const unsigned int a = GetFiberEndLevel(boardA, portA);
  const unsigned int z = GetFiberEndLevel(boardZ, portZ);
  // A FLEXE level at either end wins over the minimum rule below, and the order of this list
  // settles the case of two different FLEXE ends: FLEXE_3 before FLEXE_2 before FLEXE_1.
  for (unsigned int code : {FIBER_LEVEL_FLEXE_3, FIBER_LEVEL_FLEXE_2, FIBER_LEVEL_FLEXE_1})
    if (a == code || z == code) return code;
  // Compared as signed numbers, so 0xFFFFFFFF counts as -1 and is the lower one. Ends of 5 and 3,
  // neither being a FLEXE code, give 3.
  const int sa = static_cast<int>(a), sz = static_cast<int>(z);
  return static_cast<unsigned int>(sa < sz ? sa : sz);
}
