// The id-to-name rows of the ONEs, NEs, boards and ports fibres use but the
// table does not hold yet, named by the NE manager.

#include <algorithm>
#include <list>
#include <vector>

#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberToClient.h"
#include "ID2NameIndex.h"
#include "TNFiberAdapter.h"
#include "UtilMibIds.h"
#include "ZetoProcess.h"

using ns_utilmib::TNCPPortIndex;

namespace {

// Only -1 marks an id as not given; 0 counts as a given id.
bool Given(int64_t id) { return id != -1; }

template <class T>
void SortUnique(T& list) {
  // unique drops only equal neighbours, so the sort has to come first.
  list.sort();
  list.unique();
}

}  // namespace

int TNFiberUtil::SyncNameFromNemgr() {
  std::list<ID2NameIndex> rows;
  const uint32_t read = NeDBaccess::GetResNotInIDNameTable(rows);
  FiberTrace(1, "[SyncNameFromNemgr]NeDBaccess::GetResNotInIDNameTable failed! error:%d", static_cast<int>(read));
  if (read != 0) return static_cast<int>(read);
  std::list<unsigned long> ones, nes;
  std::list<int> boards;
  std::list<TNCPPortIndex> ports;
  // The most specific id given decides what a row names, so the tests run from port up to ONE and
  // their order matters. Tested the other way round, a port row would be taken for its NE.
  for (const ID2NameIndex& r : rows) {
    if (Given(r.m_portID)) {
      ports.emplace_back(0, static_cast<unsigned long>(r.m_neID), static_cast<int>(r.m_shelfID),
                         static_cast<unsigned long>(r.m_slotID), static_cast<int>(r.m_subSlotID),
                         static_cast<unsigned long>(r.m_portID), r.m_cliName);
    } else if (Given(r.m_subSlotID)) {
      // Rows that stop at a sub-slot are not looked up, and this branch keeps them from being
      // taken for boards below.
      continue;
    } else if (Given(r.m_slotID)) {
      // Boards are asked for by NE id. Rows for slots 3 and 4 of NE 7 both add 7, and SortUnique
      // later reduces them to a single request.
      boards.push_back(static_cast<int>(r.m_neID));
    } else if (Given(r.m_neID)) {
      if (!Given(r.m_oneID)) nes.push_back(static_cast<unsigned long>(r.m_neID));
    } else if (Given(r.m_oneID) && ns_utilmib::IsONeID(static_cast<unsigned long>(r.m_oneID))) {
      ones.push_back(static_cast<unsigned long>(r.m_oneID));
    }
  }
  // From here rows collects the answers. Without the clear, the unnamed rows just read would go to
  // CreateIDName with the new ones. A failed name lookup below is only traced, so the other kinds
  // are still asked for and saved.
  rows.clear();
  if (!ones.empty()) {
    SortUnique(ones);
    const unsigned int rc = TNFiberAdapter::GetONENameList(ones, rows);
    FiberTrace(1, "[SyncNameFromNemgr]TNFiberAdapter::GetONENameList failed! error:%d", static_cast<int>(rc));
  }
  if (!nes.empty()) {
    SortUnique(nes);
    const unsigned int rc = TNFiberAdapter::GetNeNameList(nes, rows);
    FiberTrace(1, "[SyncNameFromNemgr]TNFiberAdapter::GetNeNameList failed! error:%d", static_cast<int>(rc));
  }
  if (!boards.empty()) {
    SortUnique(boards);
    const unsigned int rc = TNFiberAdapter::GetCpNameList(std::vector<int>(boards.begin(), boards.end()), rows);
    FiberTrace(1, "[SyncNameFromNemgr]TNFiberAdapter::GetCpNameList failed! error:%d", static_cast<int>(rc));
  }
  if (!ports.empty()) {
    SortUnique(ports);
    const unsigned int rc = TNFiberAdapter::GetPortNameList(ports, rows);
    FiberTrace(1, "[SyncNameFromNemgr]TNFiberAdapter::GetPortNameList failed! error:%d", static_cast<int>(rc));
  }
  if (rows.empty()) return 0;
  // Nothing is written while the process shuts down.
  const uint32_t result = ZetoIsExit() ? FIBER_ERR_DB : TNFiberDBAccess::CreateIDName(rows);
  FiberTrace(1, "[SyncNameFromNemgr]TNFiberDBAccess::CreateIDName failed! error:%d", static_cast<int>(result));
  return static_cast<int>(result);
}
