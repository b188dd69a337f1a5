// TEFiberLog: the object of a fibre operation on the operation log, named by
// the fibre and the full names of its two end ports.

#include <set>

#include "FiberDebug.h"
#include "FiberOperLog.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "VUDOTrace.h"

using ns_utilmib::TNCPPortIndex;

unsigned int FiberEndNames::NeName(unsigned long neID, std::string& name) {
  auto it = m_neNames.find(neID);
  if (it != m_neNames.end()) {
    name = it->second;
    return 0;
  }
  const unsigned int rc = TNFiberAdapter::GetNeName(neID, name);
  if (rc == 0) m_neNames.emplace(neID, name);
  return rc;
}

unsigned int FiberEndNames::Board(unsigned long neID, int shelf, unsigned long slot, TNCPInfo& board) {
  const auto key = std::make_tuple(neID, shelf, slot);
  auto it = m_boards.find(key);
  if (it != m_boards.end()) {
    board = it->second;
    return 0;
  }
  const unsigned int rc = TNFiberAdapter::GetCPInfo(neID, shelf, slot, board);
  if (rc == 0) m_boards.emplace(key, board);
  return rc;
}

void FiberEndNames::KeepBoardsOf(const std::list<TNCPPortIndex>& ports) {
  std::set<TNFiberAdapter::BoardPlace> places;
  for (const TNCPPortIndex& p : ports) {
    const TNFiberAdapter::BoardPlace place(p.m_ulNeID, p.m_iShelfID, p.m_ulSlotID);
    if (m_boards.count(place) == 0) places.insert(place);
  }
  if (places.empty()) return;
  std::map<TNFiberAdapter::BoardPlace, TNCPInfo> found;
  if (TNFiberAdapter::GetCPInfo(places, found) != 0) return;
  m_boards.insert(found.begin(), found.end());
}

TEFiberLog::TEFiberLog(const TNCPPortIndex& src, const TNCPPortIndex& snk, const std::string& fiberName,
                       const std::string& srcRemark, const std::string& snkRemark, FiberEndNames* names) {
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  std::string srcName;
  std::string snkName;
  if (GetPortFullNameStr(src, srcName, srcRemark, "", names) != 0 ||
      GetPortFullNameStr(snk, snkName, snkRemark, "", names) != 0) {
    m_strObjName = FiberLangRes::GetResStr("FIBER_NAME_RES") + fiberName;
    return;
  }
  BuildObjName(fiberName, srcName, snkName);
}

TEFiberLog::TEFiberLog(uint64_t srcNe, int srcSlot, int srcShelf, uint64_t srcPort, uint64_t snkNe, int snkSlot,
                       int snkShelf, uint64_t snkPort, std::string fiberName) {
  const TNCPPortIndex src(0, srcNe, srcShelf, static_cast<unsigned long>(srcSlot), -1, srcPort);
  const TNCPPortIndex snk(0, snkNe, snkShelf, static_cast<unsigned long>(snkSlot), -1, snkPort);
  std::string srcName;
  std::string snkName;
  if (GetPortFullNameStr(src, srcName, "", "") != 0 || GetPortFullNameStr(snk, snkName, "", "") != 0) {
    VUDO_util::TETrace("Failed to get the port's name  when writing log!");
    return;
  }
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  BuildObjName(fiberName, srcName, snkName);
}

TEFiberLog::TEFiberLog(const std::string& objName) {
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  m_strObjName = objName;
}

void TEFiberLog::BuildObjName(const std::string& fiberName, const std::string& src, const std::string& snk) {
  m_strObjName = FiberLangRes::GetResStr("FIBER_NAME_RES") + fiberName + ", " +
                 FiberLangRes::GetResStr("FIBER_SRC_RES") + "[" + src + "], " +
                 FiberLangRes::GetResStr("FIBER_SNK_RES") + "[" + snk + "]";
  FiberTrace(3, "[TEFiberLog] %s", m_strObjName.c_str());
}

unsigned int TEFiberLog::GetPortFullNameStr(const TNCPPortIndex& port, std::string& out, const std::string& remark,
                                            const std::string& subBoardName, FiberEndNames* names) {
  FiberEndNames own;  // for this record alone when the caller keeps none
  FiberEndNames& reads = names != nullptr ? *names : own;
  std::string neName;
  unsigned int rc = reads.NeName(port.m_ulNeID, neName);
  if (rc != 0) return rc;

  std::string boardName;
  unsigned long slot = port.m_ulSlotID;
  bool boardFound = false;
  TNCPInfo board;
  if (reads.Board(port.m_ulNeID, port.m_iShelfID, port.m_ulSlotID, board) == 0) {
    boardName = board.m_strName;
    slot = board.m_ulSlotID;
    boardFound = true;
  } else {
    TNCPPort record;
    rc = TNFiberAdapter::GetPort(port, record, false);
    if (rc != 0) {
      VUDO_util::TETrace("FIBER_TRACE: '%s', errCode(%d). \n",
                         "GetPortFullNameStr call TNFiberAdapter::GetPort failed!", static_cast<int>(rc));
      return rc;
    }
    Plinth::StrUIDParser fdn;
    std::string s;
    if (fdn.Parse(record.m_strFDN.c_str()) && !fdn.GetValue(s, "S")) boardName.clear();
  }

  const std::string slotText =
      boardFound && boardName.find('-') == std::string::npos ? std::to_string(slot) + "-" : std::string();
  const std::string subText = port.m_iSubSlotID != -1 && !subBoardName.empty()
                                  ? "-" + std::to_string(port.m_iSubSlotID) + "-" + subBoardName
                                  : std::string();
  std::string name = neName;
  if (port.m_iShelfID >= 0) name += "-Shelf" + std::to_string(port.m_iShelfID);
  name += "-" + slotText + boardName + subText + "-" + std::to_string(port.m_ulPortID & 0xFFFF);
  if (!port.m_strPortName.empty()) name += "(" + port.m_strPortName + ")";
  if (port.m_ulLogicFlag == 0 && !remark.empty()) name += "(" + remark + ")";
  out = name;
  return 0;
}
