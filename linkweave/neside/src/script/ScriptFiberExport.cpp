// The fibre script export: one command 0x620001 per fibre.
#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "FiberDebug.h"
#include "FiberInvRestAgent.h"
#include "FiberInventAccessIF.h"
#include "FiberListUtil.h"
#include "FiberLookups.h"
#include "FiberNeMaps.h"
#include "FiberScriptParaNames.h"
#include "FiberScriptSupport.h"
#include "InvRestAgent.h"
#include "ScriptFiberLines.h"
#include "ScriptFiberparaIF.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "UtilMibIds.h"
#include "VUDOScriptEnum.h"
#include "VUDOScriptProgress.h"
#include "VUDOText.h"
#include "VUDOTime.h"

namespace {

// A physical ID carrying this bit gets the NE name written beside it. On import a name, when
// present, is looked up instead of the ID.
constexpr uint64_t kNameBit = 0x4000000;

// The format pads to a fixed width, so the leading blanks are stripped: "%10.4f" of 1.5 gives ten
// characters, of which 1.5000 is kept.
std::string Trimmed(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), fmt, v);
  std::string s(buf);
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// The table's text of a value; empty when the table has none.
std::string EnumText(const char* para, int value) {
  std::string text;
  VUDO_script::ValueC2S(FIBER_SCRIPT_CMD, para, value, text);
  return text;
}

// A transmission NE is named by its physical ID, another NE by its IP address. An NE missing from
// the map is written with the values of a default NeScriptInfo, and the line is still produced.
void AddEndNe(VUDO_script::TScriptCmdRef& cmd, uint64_t ne, const std::map<uint64_t, NeScriptInfo>& nes, bool source) {
  auto it = nes.find(ne);
  const NeScriptInfo info = it != nes.end() ? it->second : NeScriptInfo();
  if (IsTransNe(static_cast<unsigned long>(ne)))
    cmd.AddPara(source ? PN_SRCNE : PN_SNKNE, VUDO_util::TENEID2Str(info.m_ulPhyID), true, false);
  else
    cmd.AddPara(source ? PN_SRCNEIP : PN_SNKNEIP, info.m_strIP, true, false);
  if ((info.m_ulPhyID & kNameBit) != 0)
    cmd.AddPara(source ? PN_SRC_NENAME : PN_SNK_NENAME, info.m_strName, true, false);
}

// Fails with -1 when a transmission NE's board was looked up and not found; BuildFiberScriptCmd
// passes that on and the export drops the fibre. For another NE a missing board does not matter,
// because its board text is not written.
int AddEndPort(VUDO_script::TScriptCmdRef& cmd, const ns_utilmib::TNCPPortIndex& end, const std::string& fdn,
               const std::map<TNCircuitPack, TNCPInfo>& boards, bool source) {
  const bool trans = IsTransNe(end.m_ulNeID);
  int frame = -1;
  // The board is looked up for an end without FDN, with a shelf in its FDN,
  // or on a slot.
  Plinth::StrUIDParser p;
  // EndFdnHasSlot also answers true for text that cannot be parsed, so the parse is tested first;
  // such an FDN leads to a lookup only through a slot number other than 0.
  const bool lookUp = fdn.empty() || (p.Parse(fdn.c_str()) && EndFdnHasSlot(fdn, frame)) || end.m_ulSlotID != 0;
  TNCPInfo board;
  if (lookUp) {
    // The fixed 0 and -1 must stay the same as in the keys GetCPInfoMap stores, or no board would
    // match.
    auto it = boards.find(TNCircuitPack(0, end.m_ulNeID, end.m_iShelfID, end.m_ulSlotID, -1));
    if (it != boards.end()) {
      board = it->second;
      FiberTrace(3, "neID: %d, shelfID: %d, slotID:  %d, m_SlotTypeName: %s", static_cast<int>(end.m_ulNeID),
                 end.m_iShelfID, static_cast<int>(end.m_ulSlotID), board.m_SlotTypeName.c_str());
    } else if (trans) {
      FiberTrace(1, "Failed to GetCPInfo: %d %d when script!", static_cast<int>(end.m_ulNeID),
                 static_cast<int>(end.m_ulSlotID));
      return -1;
    }
  }
  const unsigned long boardNo = trans ? ns_utilmib::GetBigSlotByShelfSlot(end.m_iShelfID, end.m_ulSlotID) : 0;
  // The port ID holds two values: 0x00020005 gives port 5 from the low 16 bits and domain 2 from
  // the next 16.
  const unsigned long portNo = end.m_ulPortID & 0xFFFFUL;
  const unsigned long domain = (end.m_ulPortID >> 16) & 0xFFFFUL;
  // Sized for the slot type name: the text is never cut.
  std::vector<char> buf(board.m_SlotTypeName.size() + 64);
  // Sub-slot -1 means there is none. Board 3 of type ABC with port 5 gives 3-ABC-5, and with
  // sub-slot 1 it gives 3-ABC-1-5.
  if (end.m_iSubSlotID != -1)
    std::snprintf(buf.data(), buf.size(), "%d-%s-%d-%d", static_cast<int>(boardNo), board.m_SlotTypeName.c_str(),
                  end.m_iSubSlotID, static_cast<int>(portNo));
  else
    std::snprintf(buf.data(), buf.size(), "%d-%s-%d", static_cast<int>(boardNo), board.m_SlotTypeName.c_str(),
                  static_cast<int>(portNo));
  const std::string text = buf.data();
  if (trans) cmd.AddPara(source ? PN_SRC : PN_SNK, text, true, false);
  cmd.AddPara(source ? PN_SRC_DOMAIN : PN_SNK_DOMAIN, std::to_string(domain), true, false);
  cmd.AddPara(source ? PN_SRCFDN : PN_SNKFDN, fdn, true, false);
  return 0;
}

}  // namespace

// The virtual type wins over the medium. Media 9, 5, 6 and 7 are renumbered, the listed ranges
// pass unchanged, and the rest become 1: medium 6 is written as 18, while medium 8 or 18 is
// written as 1.
int ScriptFiberType(unsigned short type, unsigned char medium) {
  if (type == ns_utilmib::FIBER_TYPE_VIRTUAL) return 5;
  switch (medium) {
    case 9:
      return 6;
    case 5:
      return 7;
    case 6:
      return 18;
    case 7:
      return 19;
    default:
      break;
  }
  if ((medium >= 1 && medium <= 4) || (medium >= 10 && medium <= 17) || (medium >= 21 && medium <= 25) || medium == 99)
    return medium;
  return 1;
}

// An empty or unparsable FDN counts as one with a slot. The frame is set only when the FDN has an
// FR value, so the caller must give it a start value; the import uses what is left in it as the
// shelf.
bool EndFdnHasSlot(const std::string& fdn, int& frame) {
  Plinth::StrUIDParser p;
  if (fdn.empty() || !p.Parse(fdn.c_str())) return true;
  long v = 0;
  if (p.GetValue(v, "FR")) frame = static_cast<int>(v);
  std::string s;
  return p.GetValue(s, "S");
}

int BuildFiberScriptCmd(const ns_utilmib::TELinkweave& f, const std::map<uint64_t, NeScriptInfo>& nes,
                        const std::map<TNCircuitPack, TNCPInfo>& boards, VUDO_script::TScriptCmdRef& cmd) {
  cmd = VUDO_script::TScriptCmdRef(FIBER_SCRIPT_CMD);
  cmd.AddPara(PN_NAME, f.m_strName, true, false);
  cmd.AddPara(PN_UniqueID, f.m_strUniqueID, true, false);
  AddEndNe(cmd, static_cast<uint64_t>(f.m_llSrcNeID), nes, true);
  AddEndNe(cmd, static_cast<uint64_t>(f.m_llSnkNeID), nes, false);
  if (const int rc = AddEndPort(cmd, f.GetSrcPort(), f.m_strSrcFDN, boards, true); rc != 0) return rc;
  if (const int rc = AddEndPort(cmd, f.GetSnkPort(), f.m_strSnkFDN, boards, false); rc != 0) return rc;
  std::string level;
  if (f.m_iLevel >= 0xF000) {
    // Level 61440 is written as 61440,Hybrid; the import recognises the word and reads the number
    // before the comma.
    level = std::to_string(f.m_iLevel) + ",Hybrid";
  } else if (f.m_iLevel == 0x3007) {
    // Level 0x3007 goes out as the text of 0x3001 plus this empty parameter, from which the import
    // restores 0x3007.
    cmd.AddPara(PN_WDM_CORD, std::string(), true, false);
    level = EnumText(PN_LEVEL, 0x3001);
  } else if (VUDO_script::ValueC2S(FIBER_SCRIPT_CMD, PN_LEVEL, f.m_iLevel, level) != 0) {
    level = std::to_string(f.m_iLevel);
  }
  cmd.AddPara(PN_LEVEL, level, true, false);
  cmd.AddPara(PN_DIR, EnumText(PN_DIR, f.m_ucDirection), false, false);
  cmd.AddPara(PN_RESERVESTATUS, EnumText(PN_RESERVESTATUS, f.m_usReserveStatus), false, false);
  cmd.AddPara(PN_LENGTH, Trimmed("%10.4f", f.m_dLength), true, false);
  cmd.AddPara(PN_FAILURE_RATE, Trimmed("%10.2f", f.m_fFailureRate), true, false);
  cmd.AddPara(PN_MTTR, std::to_string(f.m_iMttr), true, false);
  cmd.AddPara(PN_ATTERN, Trimmed("%10.4f", f.m_fWane), true, false);
  cmd.AddPara(PN_FIBERTYPE, EnumText(PN_FIBERTYPE, ScriptFiberType(f.m_usType, f.m_ucMediumType)), false, false);
  tm utc{};
  VUDO_util::TEUTC2UTC(static_cast<int64_t>(f.m_llBuildTime), utc);
  char ctime[64];
  // A tm counts years from 1900 and months from 0, so year 124 and month 0 print as 2024-01.
  std::snprintf(ctime, sizeof(ctime), "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  cmd.AddPara(PN_CTIME, ctime, true, false);
  cmd.AddPara(PN_CREATE, f.m_strBuildUser, true, false);
  cmd.AddPara(PN_MTN, f.m_strMaintainUser, true, false);
  cmd.AddPara(PN_MEMO, f.m_strMemo, true, false);
  cmd.AddPara(PN_STATE, std::to_string(f.m_ucState), true, false);
  cmd.AddPara(PN_RATIO, f.m_strRatio, true, false);
  cmd.AddPara(PN_MAINTAINSTATE, std::to_string(f.m_iMaintainState), false, false);
  return 0;
}

// With no inventory the map stays empty, and a fibre with a transmission end whose board has to be
// looked up is then left out of the export.
void GetCPInfoMap(const std::list<ns_utilmib::TELinkweave>& fibres, std::map<TNCircuitPack, TNCPInfo>& boards) {
  boards.clear();
  FiberInventAccessIF* inv = TNFiberAdapter::GetFiberInvtIf();
  if (inv == nullptr) {
    FiberTrace(1, "GetCPInfoMap, fiberInvtIf is null");
    return;
  }
  std::set<unsigned long> ids;
  for (const ns_utilmib::TELinkweave& f : fibres) {
    ids.insert(static_cast<unsigned long>(f.m_llSrcNeID));
    ids.insert(static_cast<unsigned long>(f.m_llSnkNeID));
  }
  std::vector<unsigned long> batch;
  auto ask = [&] {
    std::list<TNCPInfo> found;
    const unsigned long rc = inv->GetCircuitPackInfo(batch, found);
    // A failed batch is logged and the next one still runs; boards it did return are kept.
    if (rc != 0) FiberTrace(1, "GetCPInfoMap GetCircuitPackInfo failed, result: %d", static_cast<int>(rc));
    for (const TNCPInfo& b : found) boards[TNCircuitPack(0, b.m_ulNeID, b.m_iShelfID, b.m_ulSlotID, -1)] = b;
    batch.clear();
  };
  for (unsigned long id : ids) {
    batch.push_back(id);
    // 2500 NEs make calls of 1000, 1000 and 500; the last, short batch is sent after the loop.
    if (batch.size() == 1000) ask();
  }
  if (!batch.empty()) ask();
}

// Either both maps are loaded or both are empty: a failure of the second call also drops what the
// first one read, so no lookup works on half the data.
unsigned long ScriptNeIds::Load() {
  m_phy.clear();
  m_logic.clear();
  if (const unsigned long rc = NeDBaccess::GetLogicIDMap(m_logic, nullptr); rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "call NeDBaccess::GetLogicIDMap error ", static_cast<int>(rc));
    m_logic.clear();
    return rc;
  }
  VUDO_script::SendDetail();
  if (const unsigned long rc = NeDBaccess::GetPhyIDMap(m_phy, nullptr); rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "call NeDBaccess::GetPhyIDMap error ", static_cast<int>(rc));
    m_phy.clear();
    m_logic.clear();
    return rc;
  }
  return 0;
}

// The result 0 stands for an unknown NE; the import tests for it and raises its own error.
uint64_t ScriptNeIds::Logical(uint64_t physical) const {
  auto it = m_logic.find(physical);
  return it == m_logic.end() ? 0 : it->second;
}

VUDO_script::TESingleReturn ScriptFiberparaIF::ExportFunc(unsigned long, unsigned long, VUDO_script::ScriptFile* file) {
  VUDO_script::TESingleReturn ret;
  FiberTrace(3, "ScriptFiberparaIF::ExportFunc begin");
  if (file == nullptr) {
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  TNAdapterGuard adapter;
  const int type = getScriptType();
  const std::list<uint64_t>& chosen = file->GetExportNEs();
  FiberTrace(3, "ScriptFiberparaIF::ExportFunc iScriptType=%d, iSelectedAllNE=%d, exportNEVec size: %d", type,
             file->IsSelectedAllNE() ? 1 : 0, static_cast<int>(chosen.size()));
  std::list<ns_utilmib::TELinkweave> fibres;
  const uint32_t rc = type == VUDO_script::kWholeNetworkScript ? TNSDHDataMgrIF::GetAllFiber(fibres, 0xFFFFFFFF)
                                                               : TNSDHDataMgrIF::GetFiberByNE(chosen, fibres);
  if (rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "TNSDHDataMgrIF::GetAllFiber", static_cast<int>(rc));
    ret.m_ulRetCode = rc;
    return ret;
  }
  // Runs before the count, so static fibres are neither written nor included in the header's
  // total.
  fibres.remove_if([](const ns_utilmib::TELinkweave& f) { return ns_utilmib::IsStaticFiber(f); });
  if (const int adjusted = VUDO_fiber::AdjustFiberSequence(fibres, 1); adjusted != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "VUDO_fiber::AdjustFiberSequence", adjusted);
    ret.m_ulRetCode = static_cast<uint64_t>(adjusted);
    return ret;
  }
  VUDO_script::SendDetail();
  char header[64];
  // The total is taken before the commands are built, so a fibre skipped in the loop below is
  // still counted in it.
  std::snprintf(header, sizeof header, "// Fiber List (Total %d)\n", static_cast<int>(fibres.size()));
  file->WriteText(header);
  std::map<uint64_t, NeScriptInfo> nes;
  if (const VUDO_script::TESingleReturn neRc = GetNeScriptInfoMap(nes); neRc.m_ulRetCode != 0) return neRc;
  std::map<TNCircuitPack, TNCPInfo> boards;
  GetCPInfoMap(fibres, boards);
  VUDO_script::SendDetail();
  VUDO_script::TEScriptEnumDataMgr enums;
  time_t lastDetail = time(nullptr);
  int written = 0;
  for (const ns_utilmib::TELinkweave& f : fibres) {
    VUDO_script::TScriptCmdRef cmd;
    // A fibre that cannot be expressed is skipped, while a failed write ends the export with the
    // earlier lines already in the file.
    if (BuildFiberScriptCmd(f, nes, boards, cmd) != 0) continue;
    if (!file->WriteCmd(cmd)) {
      ret.m_ulRetCode = FIBER_SCRIPT_WRITE_FAILED;
      return ret;
    }
    // The clock is read after every fifth written command, and KeepScriptDetailAlive then decides
    // whether enough time has passed.
    if (++written % 5 == 0) KeepScriptDetailAlive(lastDetail);
  }
  VUDO_script::SendDetail();
  FiberTrace(3, "[ScriptFiberparaIF]ExportFunc finish");
  return ret;
}
