// TEFiberLog: the object of a fibre operation on the operation log, named by
// the fibre and the full names of its two end ports.

#include "FiberDebug.h"
#include "FiberOperLog.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "VUDOTrace.h"

using ns_utilmib::TNCPPortIndex;

TEFiberLog::TEFiberLog(const TNCPPortIndex& src, const TNCPPortIndex& snk, const std::string& fiberName,
                       const std::string& srcRemark, const std::string& snkRemark) {
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  std::string srcName;
  std::string snkName;
  if (GetPortFullNameStr(src, srcName, srcRemark, "") != 0 || GetPortFullNameStr(snk, snkName, snkRemark, "") != 0) {
    m_strObjName = FiberLangRes::GetResStr("FIBER_NAME_RES") + fiberName;
    return;
  }
  BuildObjName(fiberName, srcName, snkName);
  FiberTrace(3, "[TEFiberLog] %s", m_strObjName.c_str());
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
  FiberTrace(3, "[TEFiberLog] %s", m_strObjName.c_str());
}

TEFiberLog::TEFiberLog(const std::string& objName) {
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  m_strObjName = objName;
}

void TEFiberLog::BuildObjName(const std::string& fiberName, const std::string& src, const std::string& snk) {
  m_strObjName = FiberLangRes::GetResStr("FIBER_NAME_RES") + fiberName + ", " +
                 FiberLangRes::GetResStr("FIBER_SRC_RES") + "[" + src + "], " +
                 FiberLangRes::GetResStr("FIBER_SNK_RES") + "[" + snk + "]";
}

unsigned int TEFiberLog::GetPortFullNameStr(const TNCPPortIndex& port, std::string& out, const std::string& remark,
                                            const std::string& subBoardName) {
  std::string neName;
  unsigned int rc = TNFiberAdapter::GetNeName(port.m_ulNeID, neName);
  if (rc != 0) return rc;

  std::string boardName;
  unsigned long slot = port.m_ulSlotID;
  bool boardFound = false;
  TNCPInfo board;
  if (TNFiberAdapter::GetCPInfo(port.m_ulNeID, port.m_iShelfID, port.m_ulSlotID, board) == 0) {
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
