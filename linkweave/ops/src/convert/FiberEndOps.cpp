// Fibre-end and port operations of the create, verify and change paths.

#include "FiberEndOps.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "AlarmCommonIF.h"
#include "AsnFiberRecord.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "FiberLookups.h"
#include "ModuleMgr.h"
#include "TNFiberAdapter.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoRes.h"
#include "qcommon.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// Converts port addresses between message and record form, checks and edits fibre attributes and
// directions, refreshes port and link state, builds location texts and compares fibre ends. The
// checks that return a uint32_t use 0 for accepted and an error code otherwise, but the int
// comparisons use 0 for no common end. ChangFiberAttr depends on CheckMediumForFiberType before it
// stores a medium, and FillFiberLinkState depends on updatePortStatus for current state numbers
// before it asks the alarm interface. Several functions write into the record or string they are
// given, so callers should expect their arguments to change.
bool SamePort(const TNCPPortIndex& a, const TNCPPortIndex& b) { return a == b; }

// State numbers are stored unsigned; the signed view lets a value with the top bit set be tested
// as negative, so 0xFFFFFFFF reads as -1.
int SignedValue(unsigned int v) { return static_cast<int>(v); }

}  // namespace

// ---- port indexes --------------------------------------------------------------

void AsnFiberPortInfo2TNCPPortIndex(const asnfiber::AsnFiberPortInfo& msg, TNCPPortIndex& index) {
  index.m_ulNeID = static_cast<unsigned long>(msg.neId.Value());
  index.m_ulSlotID = static_cast<unsigned long>(msg.slotId.Value());
  index.m_ulPortID = static_cast<unsigned long>(msg.portId.Value());
  // An absent shelf or sub-slot is stored as -1 and an absent CLI name as empty text, so old
  // contents of index never show through.
  index.m_iShelfID = msg.shelfId.get() != nullptr ? static_cast<int>(msg.shelfId.get()->Value()) : -1;
  index.m_iSubSlotID = msg.subSlotID.get() != nullptr ? static_cast<int>(msg.subSlotID.get()->Value()) : -1;
  index.m_strCliName = msg.cliName.get() != nullptr ? msg.cliName.get()->str() : std::string();
}

void FAsnFiberAZInfo2QAsnPortIndex(const asnfiber::FAsnFiberAZInfo& end, qcommon::QAsnPortIndex& msg) {
  msg.oneID = end.oneID.Value();
  msg.neID = end.neID.Value();
  msg.slotID = end.boardID.Value();
  msg.portID = end.portID.Value();
  // Optional members that are absent in end are not touched in msg, so msg should be fresh if
  // absence has to be visible afterwards.
  if (end.shelfID.get() != nullptr) msg.shelfID.GetOrCreate()->Set(end.shelfID.get()->Value());
  if (end.subSlotID.get() != nullptr) msg.subSlotID.GetOrCreate()->Set(end.subSlotID.get()->Value());
  if (end.cliName.get() != nullptr) *msg.cliname.GetOrCreate() = end.cliName.get()->str();
}

int FAsnFiberAZInfo2QAsnPortIndexChecked(const asnfiber::FAsnFiberAZInfo* end, qcommon::QAsnPortIndex* msg) {
  if (end == nullptr || msg == nullptr) return -1;
  FAsnFiberAZInfo2QAsnPortIndex(*end, *msg);
  return 0;
}

// ---- attributes ----------------------------------------------------------------

uint32_t CheckMediumForFiberType(int type, int m) {
  switch (type) {
    case ns_utilmib::FIBER_TYPE_FIBER:
      // The accepted sets differ by type: 12 fits both a plain and a virtual fibre, 13 only a
      // plain one, 0 only a virtual one and 6 only a cable.
      return (m >= 1 && m <= 4) || (m >= 10 && m <= 17) || (m >= 21 && m <= 25) || m == 99 ? 0 : FIBER_ERR_MEDIUM_TYPE;
    case ns_utilmib::FIBER_TYPE_VIRTUAL:
      return (m >= 0 && m <= 4) || (m >= 10 && m <= 12) ? 0 : FIBER_ERR_MEDIUM_TYPE;
    case ns_utilmib::FIBER_TYPE_CABLE:
      return m == 6 || m == 7 ? 0 : FIBER_ERR_MEDIUM_TYPE;
    case ns_utilmib::FIBER_TYPE_MICROWAVE:
      // No medium is valid here, so an attribute change that carries key 12 fails for this type,
      // while one without that key can pass.
      return FIBER_ERR_MEDIUM_TYPE;
    default:
      return FIBER_ERR_FIBER_TYPE;
  }
}

uint32_t ChangFiberAttr(const ns_utilmib::TENVList& attrs, TELinkweave& f) {
  std::string text;
  // A field is written only when its key is found, so keys left out of the list keep the record's
  // present values.
  if (attrs.GetStrAttrib("2", text)) f.m_strName = text;
  if (attrs.GetStrAttrib("16", text)) f.m_strMemo = text;
  if (attrs.GetStrAttrib("12", text)) {
    // Text that does not start with a number parses as 0, which a virtual fibre accepts and every
    // other type refuses.
    const int medium = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    const uint32_t rc = CheckMediumForFiberType(f.m_usType, medium);
    // Name and memo may already be changed at this point and the later keys are unread, so on a
    // non-zero code f holds a partial update.
    if (rc != 0) return rc;
    f.m_ucMediumType = static_cast<unsigned char>(medium);
  }
  if (attrs.GetStrAttrib("9", text)) f.m_dLength = std::strtod(text.c_str(), nullptr);
  if (attrs.GetStrAttrib("22", text)) f.m_fFailureRate = static_cast<float>(std::strtod(text.c_str(), nullptr));
  if (attrs.GetStrAttrib("23", text)) f.m_iMttr = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  if (attrs.GetStrAttrib("10", text)) f.m_fWane = static_cast<float>(std::strtod(text.c_str(), nullptr));
  if (attrs.GetStrAttrib("15", text)) f.m_strMaintainUser = text;
  if (attrs.GetStrAttrib("21", text)) f.m_iMaintainState = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  // Runs after all keys are applied so that it sees the new values together; a correction is
  // traced and does not fail the change.
  if (f.FixInvalidFiberParam()) FiberTrace(1, "[ChangFiberAttr]FixInvalidFiberParam");
  return 0;
}

// ---- direction -----------------------------------------------------------------

uint32_t VerifyDirection(const TNCPPort& src, const TNCPPort& snk, TELinkweave& f) {
  // Tested first, so a port of direction 2 on either end demands a unidirectional fibre even when
  // the other port has direction 3.
  if (src.m_ucFiberDir == 2 || snk.m_ucFiberDir == 2)
    return f.m_ucDirection == ns_utilmib::FIBER_DIR_UNIDIRECTIONAL ? 0 : FIBER_ERR_DIRECTION;
  if (src.m_ucFiberDir == 3 && snk.m_ucFiberDir == 3) {
    // The check also edits the record: between two ports of direction 3 a bidirectional fibre is
    // turned into direction 3, and any other direction stays as it was.
    if (f.m_ucDirection == ns_utilmib::FIBER_DIR_BIDIRECTIONAL) f.m_ucDirection = 3;
    return 0;
  }
  if (TNFiberAdapter::IsETHPort(src)) return 0;
  // One Ethernet port at either end is enough to allow a unidirectional fibre; it is refused when
  // neither end has one.
  if (f.m_ucDirection == ns_utilmib::FIBER_DIR_UNIDIRECTIONAL && !TNFiberAdapter::IsETHPort(snk))
    return FIBER_ERR_DIRECTION;
  return 0;
}

// The value 2 wins over 3, and 3 wins over the rest: (3, 2) gives 2, (1, 3) gives 3 and (1, 1)
// gives 1. Unlike VerifyDirection, a single port of direction 3 is enough here.
int CombineDirectionAttrs(const TNCPPort& src, const TNCPPort& snk) {
  if (src.m_ucFiberDir == 2 || snk.m_ucFiberDir == 2) return 2;
  if (src.m_ucFiberDir == 3 || snk.m_ucFiberDir == 3) return 3;
  return 1;
}

// Takes the number between the first and second bar after "LP" and cuts fdn down on the way. From
// "NE=7|LP=1|52|3" it leaves "52|3" in fdn and 52 in portType. Without a second bar portType keeps
// the caller's value, so it must be set beforehand, though fdn may already be shortened.
void GetPortTypeFromFdn(std::string& fdn, int& portType) {
  const size_t lp = fdn.find("LP");
  if (lp == std::string::npos) return;
  fdn = fdn.substr(lp);
  const size_t bar = fdn.find('|');
  if (bar == std::string::npos) return;
  fdn = fdn.substr(bar + 1);
  const size_t next = fdn.find('|');
  if (next == std::string::npos) return;
  portType = static_cast<int>(std::strtol(fdn.substr(0, next).c_str(), nullptr, 10));
}

// ---- port status and link state ------------------------------------------------

void updatePortStatus(TNCPPort& src, TNCPPort& snk) {
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return;
  }
  std::map<TNCPPortIndex, TNPortStatus> states;
  const unsigned long rc = itf->GetPortStatusFromNEMgr({src.m_index, snk.m_index}, states);
  // On a failed query both ports keep the numbers they had, in contrast to a port that a
  // successful answer leaves out, which is reset to 0 below.
  if (rc != 0) {
    FiberTraceStep("updatePortStatus fiberInvtIf->GetPortStatusFromNEMgr failed.", static_cast<long>(rc));
    return;
  }
  for (TNCPPort* p : {&src, &snk}) {
    auto it = states.find(p->m_index);
    p->m_uiNumber1 = it != states.end() ? it->second.m_uiState1 : 0;
    p->m_uiNumber2 = it != states.end() ? it->second.m_uiState2 : 0;
  }
}

void FillFiberLinkState(SrcSnkResource& res, TELinkweave& f) {
  TNCPPort& src = res.m_srcPort;
  TNCPPort& snk = res.m_snkPort;
  // A reference into the record, so the branches below write the fibre itself; every early return
  // leaves its link state as it was.
  int& linkState = f.m_iLinkState;
  uint64_t version = ALARMCOMMON_IF_VERSION;
  auto* alarm =
      dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &version));
  if (alarm == nullptr) return;
  // Skips the query when both ends are already negative. The same test follows the refresh because
  // the new numbers can be negative too; one negative end alone does not stop the work.
  if (SignedValue(src.m_uiNumber1) < 0 && SignedValue(snk.m_uiNumber1) < 0) return;
  updatePortStatus(src, snk);
  if (SignedValue(src.m_uiNumber1) < 0 && SignedValue(snk.m_uiNumber1) < 0) return;
  const bool srcTrans = IsTransNe(res.m_srcNe.m_ulNeID);
  const bool snkTrans = IsTransNe(res.m_snkNe.m_ulNeID);
  if (srcTrans && snkTrans) {
    // With both ends on such NEs there is no end left to judge by, so the state is set without
    // asking the alarm interface.
    linkState = -1;
  } else if (srcTrans) {
    // The other (sink) end decides.
    linkState = alarm->GetSingleEndLinkState(static_cast<unsigned long>(f.m_llSnkNeID), snk.m_uiNumber1,
                                             snk.m_uiNumber2);
  } else if (snkTrans) {
    linkState = alarm->GetSingleEndLinkState(static_cast<unsigned long>(f.m_llSrcNeID), src.m_uiNumber1,
                                             src.m_uiNumber2);
  } else {
    linkState = alarm->GetTwoEndLinkState(static_cast<unsigned long>(f.m_llSrcNeID),
                                          static_cast<unsigned long>(f.m_llSnkNeID), src.m_uiNumber1, src.m_uiNumber2,
                                          snk.m_uiNumber1, snk.m_uiNumber2);
  }
}

// ---- texts ---------------------------------------------------------------------

std::string GetMinPortSpeed(const TNCPPort& a, const TNCPPort& b) {
  std::string sa = a.m_strText5;
  std::string sb = b.m_strText5;
  VUDO_util::Trim(sa);
  VUDO_util::Trim(sb);
  // If either speed is missing there is no minimum to name, so the result is empty and not the
  // speed that is known.
  if (sa.empty() || sb.empty()) return std::string();
  const float va = static_cast<float>(std::strtod(sa.c_str(), nullptr));
  const float vb = static_cast<float>(std::strtod(sb.c_str(), nullptr));
  // The leading numbers decide, not the text order: "2.5" against "10" returns "2.5", although
  // "10" sorts first as text. On a tie the second port's trimmed text is returned.
  return va < vb ? sa : sb;
}

std::string GetErrLocInfo(int level, const std::string& key, const std::string& neName, const std::string& boardName,
                          const std::string& portName, long slot, long port, unsigned long extra) {
  const char* format = ZetoGetResString(key.c_str());
  if (format == nullptr) return std::string();
  const std::string ne = neName.empty() ? "--" : neName;
  const std::string board = boardName.empty() ? "--" : boardName;
  const std::string slotText = slot == -1 ? "--" : std::to_string(slot);
  // The name wins over the number, and the number is the fallback, so port 3 without a name shows
  // as "3" and never as dashes.
  const std::string portText = portName.empty() ? std::to_string(port) : portName;
  // The resource text is the installation's own format; it is handed only
  // %s (and for level 3 one %u) arguments.
  char buf[1024];
  int n = -1;
  if (level == 2) {
    n = snprintf(buf, sizeof buf, format, ne.c_str(), board.c_str(), slotText.c_str(), portText.c_str());
  } else if (level == 3) {
    // The extra value is cut to 16 bits before printing, so 65537 shows as 1.
    n = snprintf(buf, sizeof buf, format, ne.c_str(), board.c_str(), slotText.c_str(), portText.c_str(),
                 static_cast<unsigned int>(static_cast<uint16_t>(extra)));
  } else {
    FiberTrace(3, "GetErrLocInfo errlevel=%d", level);
    return std::string();
  }
  // Negative means a formatting error only. A text too long for the buffer is not an error and
  // comes back cut to 1023 characters.
  if (n < 0) {
    VUDO_util::TETrace("sprintf_s failed, level: %d", level);
    return std::string();
  }
  return buf;
}

// ---- predicates ----------------------------------------------------------------

bool IsPortNotInList(const std::list<TNCPPortIndex>& list, const TNCPPortIndex& port) {
  // Only entries with sub-slot -1 can match, and the sub-slot of port is not compared. An entry
  // for shelf 1, slot 4, port 2 with sub-slot -1 therefore covers that port in any sub-slot, while
  // an entry naming sub-slot 3 covers none.
  for (const TNCPPortIndex& p : list)
    if (p.m_ulNeID == port.m_ulNeID && p.m_iShelfID == port.m_iShelfID && p.m_ulSlotID == port.m_ulSlotID &&
        p.m_ulPortID == port.m_ulPortID && p.m_iSubSlotID == -1)
      return false;
  return true;
}

bool IsFiberInOneNe(const TELinkweave& f) {
  if (f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL) return true;
  // As soon as one end has a ONE ID, those IDs decide and the NE IDs are ignored: 7 and 7 is true,
  // 7 and 0 is false.
  if (f.m_llSrcOneID != 0 || f.m_llSnkOneID != 0) return f.m_llSrcOneID != 0 && f.m_llSrcOneID == f.m_llSnkOneID;
  return f.m_llSrcNeID == f.m_llSnkNeID;
}

int CompareFiberEnds(const TELinkweave& a, const TELinkweave& b) {
  const bool src = SamePort(a.GetSrcPort(), b.GetSrcPort());
  const bool snk = SamePort(a.GetSnkPort(), b.GetSnkPort());
  // 1 means same ends and same direction, 2 any other overlap, 0 no shared end. Source is compared
  // with source and sink with sink, so two fibres between different ports A and Z laid in opposite
  // order give 0.
  if (src && snk) return a.m_ucDirection == b.m_ucDirection ? 1 : 2;
  return src || snk ? 2 : 0;
}

int CompareEndsWithPorts(const TNCPPortIndex& src, const TNCPPortIndex& snk, const TELinkweave& f) {
  const bool a = SamePort(src, f.GetSrcPort());
  const bool z = SamePort(snk, f.GetSnkPort());
  // Here 1 needs both ends to match and the fibre to be unidirectional; the same ends on a
  // bidirectional fibre give 2, like a single shared end.
  if (a && z) return f.m_ucDirection == ns_utilmib::FIBER_DIR_UNIDIRECTIONAL ? 1 : 2;
  return a || z ? 2 : 0;
}

bool IsListedNeType(int neType) {
  // The values are not a range: 1586, 1588 and 1589 lie between them and are not accepted.
  return neType == 1584 || neType == 1585 || neType == 1587 || neType == 1590 || neType == 1591;
}

bool PortKindMatches(int kindA, int kindB, bool flag) {
  const int wanted = flag ? 3 : 2;
  // Kind 0 fits either flag, so (0, 3) matches with flag set and (0, 2) without it, while (2, 3)
  // never matches.
  return (kindA == 0 || kindA == wanted) && (kindB == 0 || kindB == wanted);
}
