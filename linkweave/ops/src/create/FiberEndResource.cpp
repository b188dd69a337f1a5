// The resources at the two ends of a new fibre (ONE, NE, board, port) and
// the readable description of the object that could not be found.

#include <algorithm>
#include <cstdio>

#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberEndOps.h"
#include "FiberErrors.h"
#include "FiberInvRestAgent.h"
#include "FiberInventAccessIF.h"
#include "FiberLookups.h"
#include "FiberOneInfo.h"
#include "InvRestAgent.h"
#include "InvUtil.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "UtilMibIds.h"
#include "ZetoErrorCode.h"
#include "ZetoRes.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

constexpr unsigned long kFirstManagedNe = 0x300000;

// One end of the record, by reference.
struct End {
  long& ne;
  long& one;
  int& shelf;
  long& slot;
  int& subSlot;
  long& port;
  std::string& cli;
  std::string& fdn;
  std::string& oneName;
  std::string& neName;
  std::string& slotName;
  std::string& portName;
};

End SrcEnd(TELinkweave& f) {
  return End{f.m_llSrcNeID,     f.m_llSrcOneID,   f.m_iSrcShelfID,    f.m_llSrcSlotID,
             f.m_iSrcSubSlotID, f.m_llSrcPortID,  f.m_strSrcCliName,  f.m_strSrcFDN,
             f.m_strSrcOneName, f.m_strSrcNeName, f.m_strSrcSlotName, f.m_strSrcPortName};
}
End SnkEnd(TELinkweave& f) {
  return End{f.m_llSnkNeID,     f.m_llSnkOneID,   f.m_iSnkShelfID,    f.m_llSnkSlotID,
             f.m_iSnkSubSlotID, f.m_llSnkPortID,  f.m_strSnkCliName,  f.m_strSnkFDN,
             f.m_strSnkOneName, f.m_strSnkNeName, f.m_strSnkSlotName, f.m_strSnkPortName};
}

// The text formatted into at most 1023 characters; a text that does not fit
// is a formatting failure: traced, and the characters that fit are kept.
std::string Format(const std::string& format, const std::string& arg) {
  char buf[1024] = {0};
  const int n = std::snprintf(buf, sizeof buf, format.c_str(), arg.c_str());
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) FiberTrace(1, "snprintf_s failed");
  return buf;
}

// The language text of "SEARCH_NE_NAME_FAIL" formatted with the id. A key
// the resource files do not hold leaves nothing to format, and a text that
// does not fit keeps the characters that fit: each a formatting failure,
// traced with the caller's line.
std::string NeNameFail(unsigned long id, const char* line) {
  const char* format = ZetoGetResString("SEARCH_NE_NAME_FAIL");
  char buf[1024] = {0};
  const int n = format == nullptr ? -1 : std::snprintf(buf, sizeof buf, format, static_cast<int>(id));
  if (n < 0) buf[0] = '\0';
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) FiberTrace(1, "%s", line);
  return buf;
}

TESingleReturn Failure(unsigned int code, const std::string& text) { return TESingleReturn(code, text); }

bool IsLogicalPortEnd(const TELinkweave& f, const End& e, bool parsed) {
  return f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL && e.fdn.find("LP") != std::string::npos && !parsed;
}

}  // namespace

std::string BuildImportFailInfo(const TELinkweave& fiberIn, int kind, int end) {
  TELinkweave fiber = fiberIn;
  const char* key = kind == 2 ? "IMPORT_FAILED_CP" : "IMPORT_FAILED_PORT";
  // An end's location: its ONE and NE names, board name, shelf id (in the
  // slot place, "--" for none) and board id (in the port place), for a port
  // also the port id (the extra number).
  auto objectText = [&](const End& e) {
    std::string ne = e.oneName.empty() ? e.neName : e.oneName + "-" + e.neName;
    return GetErrLocInfo(kind, key, ne, e.slotName, "", e.shelf, e.slot, static_cast<unsigned long>(e.port));
  };
  const std::string src = objectText(SrcEnd(fiber));
  const std::string snk = objectText(SnkEnd(fiber));
  std::string text = UMINV_util::GetResString("FIBER_INFO_LABEL", "Fiber infomation") + "(" +
                     UMINV_util::GetResString("SRC_LABEL", "Source:") + src + "  " +
                     UMINV_util::GetResString("SNK_LABEL", "Sink:") + snk + ")";
  text += Format(UMINV_util::GetResString("FAILED_OBJECT", "-(Import failed object:%s)"), end == 0 ? src : snk);
  return text;
}

TESingleReturn GetSrcSnkResource(TELinkweave& fiber, TNNEInfo& srcNe, TNNEInfo& snkNe, TNCPInfo& srcBoard,
                                 TNCPInfo& snkBoard, TNCPPort& srcPort, TNCPPort& snkPort,
                                 std::map<int, int>& boardTypes) {
  End ends[2] = {SrcEnd(fiber), SnkEnd(fiber)};
  TNNEInfo* nes[2] = {&srcNe, &snkNe};
  TNCPInfo* boards[2] = {&srcBoard, &snkBoard};
  TNCPPort* ports[2] = {&srcPort, &snkPort};
  const bool vf = fiber.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL;

  if ((ends[0].one == 0 && ends[0].ne == 0) || (ends[1].one == 0 && ends[1].ne == 0)) {
    FiberTrace(1, "GetSrcSnkResource src.one=%d,src.ne=%d;snk.one=%d,snk.ne=%d", static_cast<int>(ends[0].one),
               static_cast<int>(ends[0].ne), static_cast<int>(ends[1].one), static_cast<int>(ends[1].ne));
    return Failure(FIBER_ERR_NO_END, "");
  }
  // ONE names.
  for (int i = 0; i < 2; ++i) {
    End& e = ends[i];
    if (e.one == 0 || !e.oneName.empty()) continue;
    std::string name;
    const unsigned int rc = TNFiberAdapter::GetONEName(static_cast<unsigned long>(e.one), name);
    if (rc != 0) {
      const std::string text = NeNameFail(static_cast<unsigned long>(e.one),
                                          i == 0 ? "snprintf_s failed at line 983" : "snprintf_s failed at line 1005");
      FiberTraceStep("GetSrcSnkResource call TNFiberAdapter::GetONEName failed!", rc);
      return Failure(rc, text);
    }
    e.oneName = name;
  }
  // NEs: below 0x300000 the resource service names them.
  for (int i = 0; i < 2; ++i) {
    End& e = ends[i];
    const unsigned long ne = static_cast<unsigned long>(e.ne);
    if (ne < kFirstManagedNe) {
      Plinth::StrUIDFactory uid;
      uid.Append("NE", static_cast<long>(ne));
      std::map<std::string, NodeStruct> nodes;
      GetInvEmfRestAgent().GetNodesByNativeID({uid.GetStr()}, nodes);
      auto it = nodes.find(uid.GetStr());
      if (it != nodes.end()) e.neName = it->second.m_strLabel;
      continue;
    }
    const unsigned int rc = TNFiberAdapter::GetNE(ne, *nes[i]);
    if (rc != 0) {
      const std::string text =
          NeNameFail(ne, i == 0 ? "snprintf_s failed at line 1030" : "snprintf_s failed at line 1064");
      FiberTraceStep("GetSrcSnkResource call TNFiberAdapter::GetNE failed!", rc);
      return Failure(rc, text);
    }
    e.neName = nes[i]->m_strName;
  }
  // Boards.
  bool parsedFdn[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    End& e = ends[i];
    const unsigned long ne = static_cast<unsigned long>(e.ne);
    Plinth::StrUIDParser parser;
    parsedFdn[i] = !e.fdn.empty() && parser.Parse(e.fdn.c_str());
    std::string shelfValue;
    bool lookup = ne >= kFirstManagedNe;
    if (parsedFdn[i] && !parser.GetValue(shelfValue, "S") && e.slot == 0) {
      boards[i]->m_iShelfID = e.shelf;
      boards[i]->m_ulSlotID = 0;
      boards[i]->m_iSubSlotID = -1;
      lookup = !vf && ne >= kFirstManagedNe;
    }
    if (!lookup) continue;
    std::map<unsigned long, int> types(boardTypes.begin(), boardTypes.end());
    const unsigned int rc =
        TNFiberAdapter::GetCPInfo_Enhance(ne, e.shelf, static_cast<unsigned int>(e.slot), e.cli, *boards[i], types);
    if (rc != 0) {
      const std::string text = BuildImportFailInfo(fiber, 2, i);
      FiberTraceStep(i == 0 ? "GetSrcSnkResource call TNFiberAdapter::GetCP src failed!"
                            : "GetSrcSnkResource call TNFiberAdapter::GetCP snk failed !",
                     rc);
      return Failure(rc, text);
    }
    if (!boards[i]->m_strName.empty()) e.slotName = boards[i]->m_strName;
    if (boards[i]->m_ulSlotID == 0) e.slot = 0;
  }
  // Ports: of logical ports from their NE managers, of the others from the
  // port cache.
  unsigned int lpLevel[2] = {0, 0};
  bool lpFound[2] = {false, false};
  bool plain[2] = {false, false};
  TNCPPortIndex indexes[2];
  for (int i = 0; i < 2; ++i) {
    End& e = ends[i];
    plain[i] = static_cast<unsigned long>(e.ne) >= kFirstManagedNe && !IsLogicalPortEnd(fiber, e, parsedFdn[i]);
    if (!plain[i]) continue;
    // The shelf and board of the board record, the rest of the end.
    indexes[i] =
        TNCPPortIndex(static_cast<unsigned long>(e.one), static_cast<unsigned long>(e.ne), boards[i]->m_iShelfID,
                      boards[i]->m_ulSlotID, e.subSlot, static_cast<unsigned long>(e.port), e.cli);
  }
  for (int i = 0; i < 2; ++i) {
    End& e = ends[i];
    if (static_cast<unsigned long>(e.ne) < kFirstManagedNe) continue;
    if (!plain[i]) {
      // The query leaves its outputs as they are when no detail arrives: the
      // level's marker then tells that the NE managers know no such port.
      constexpr unsigned int kNoDetail = 0xFFFFFFFF;
      std::string name, speed;
      unsigned int level = kNoDetail;
      int type = 0;
      const unsigned int rc = QCmd_GetPortDetailInfo(e.fdn, static_cast<uint64_t>(e.ne), name, level, speed, type);
      if (rc != 0) return Failure(rc, BuildImportFailInfo(fiber, 3, i));
      if (level == kNoDetail) continue;
      ports[i]->m_iPortType = type;
      ports[i]->m_uiLevel = level;
      if (ports[i]->m_strText5.empty()) ports[i]->m_strText5 = speed;
      e.portName = name;
      lpLevel[i] = level;
      lpFound[i] = true;
      continue;
    }
    const unsigned int rc = TNFiberAdapter::GetPort(indexes[i], *ports[i], vf);
    if (rc != 0) {
      const std::string text = BuildImportFailInfo(fiber, 3, i);
      FiberTraceStep(i == 0 ? "GetSrcSnkResource call TNFiberAdapter::GetPort src failed!"
                            : "GetSrcSnkResource call TNFiberAdapter::GetPort snk failed!",
                     rc);
      return Failure(rc, text);
    }
    if (e.portName.empty() || e.portName != ports[i]->m_strPortName) e.portName = ports[i]->m_strPortName;
    e.fdn = ports[i]->m_strFDN;
  }
  // Level of logical ports.
  if (lpFound[0] || lpFound[1]) {
    const unsigned int a = lpLevel[0], b = lpLevel[1];
    if (a == FIBER_LEVEL_FLEXE_3)
      fiber.m_iLevel = static_cast<int>(FIBER_LEVEL_FLEXE_3);
    else if (a == FIBER_LEVEL_FLEXE_2 || b == FIBER_LEVEL_FLEXE_2)
      fiber.m_iLevel = static_cast<int>(FIBER_LEVEL_FLEXE_2);
    else if (a == FIBER_LEVEL_FLEXE_1 || b == FIBER_LEVEL_FLEXE_1)
      fiber.m_iLevel = static_cast<int>(FIBER_LEVEL_FLEXE_1);
    else if (lpFound[0] && lpFound[1])
      fiber.m_iLevel = static_cast<int>(std::min(a, b));
  }
  // Access NEs: the ports' states as their NE manager reports them.
  if (ns_utilmib::IsAccessNe(srcNe) || ns_utilmib::IsAccessNe(snkNe)) {
    FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
    if (itf == nullptr) {
      FiberTrace(1, "fiberInvtIf is null");
      return Failure(FIBER_ERR_NO_INVENT_ACCESS, "");
    }
    std::map<TNCPPortIndex, TNPortStatus> states;
    const unsigned long rc = itf->GetPortStatusFromNEMgr({srcPort.m_index, snkPort.m_index}, states);
    if (rc != 0) {
      FiberTraceStep("fiberInvtIf->GetPortStatusFromNEMgr failed.", static_cast<long>(rc));
      return Failure(static_cast<unsigned int>(rc), "");
    }
    for (TNCPPort* p : {&srcPort, &snkPort}) {
      auto it = states.find(p->m_index);
      if (it == states.end()) continue;
      p->m_uiNumber1 = it->second.m_uiState1;
      p->m_uiNumber2 = it->second.m_uiState2;
    }
  }
  return TESingleReturn();
}
