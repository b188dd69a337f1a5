// Merging a changed fibre into the stored one.

#include <cmath>
#include <cstdio>

#include "FiberChange.h"
#include "FiberDebug.h"
#include "FiberMediumText.h"
#include "FiberOperLog.h"
#include "Fiber_TypeMapping.h"
#include "SDHDataManager.h"
#include "TNFiberAdapter.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;

namespace {

// These two values go with the fibre id into the TNGuard that ChangeFiber holds while it reads,
// merges and stores.
constexpr int kFiberType = 1;
constexpr int kObjChange = 3;

// A number of a change line, formatted into 30 characters; a format that
// fails or does not fit is traced with `failed` (when given) and the line
// still written.
std::string Fmt(const char* fmt, double v, const char* failed = nullptr) {
  char buf[30] = {0};
  // snprintf returns the length the full text needs, so n >= 30 means the text was cut to 29
  // characters. With "%10.3f" the value 12.5 gives "12.500" padded on the left to ten characters.
  const int n = std::snprintf(buf, sizeof buf, fmt, v);
  if ((n < 0 || n >= static_cast<int>(sizeof buf)) && failed != nullptr) VUDO_util::TETrace("%s", failed);
  return buf;
}

std::string Int(long v) { return std::to_string(v); }

// The language text of a record's medium type.
std::string MediumText(const TELinkweave& f) {
  std::string text;
  GetMediumTypeResName(Fiber_TypeMapping::Instance(), f, text);
  return text;
}

// Puts a column named after the attribute into a slot of the event template, which owns it from
// then on. A second Mark on the same slot replaces the first column.
template <class Slot>
void Mark(Slot& slot, const char* name) {
  auto* c = new qcommon::QAsnColumn();
  c->strCondition = name;
  slot.reset(c);
}

// Tolerance for measured values: 12.5 and 12.50005 count as equal, 1.0 and 1.0002 do not. The
// change line prints fewer decimals, so the latter pair shows as 1.000 on both sides.
bool Differ(double a, double b) { return std::fabs(a - b) >= 0.0001; }

}  // namespace

namespace VUDO_fiber {

// Compares the wanted record n with the stored record s, attribute by attribute, and copies each
// difference into s. It appends readable lines for the operation log and marks the changed slots
// of t for the change event. Attributes not compared here, such as the ends and the DN, keep their
// stored values. Each block must write its line before the assignment, because the old value is
// read from s.
bool MergeFiberChange(const TELinkweave& n, TELinkweave& s, std::string& lines,
                      qinventoryfiber::QAsnFiberInfoTemplate& t, unsigned int flag) {
  bool changed = false;
  // A name changed from A to B appends the FIBER_NAME text followed by "A --> B". Blocks that
  // write no line have to set changed themselves.
  auto line = [&](const char* key, const std::string& from, const std::string& to) {
    lines += FiberLangRes::GetResStr(key) + from + " --> " + to + "\n";
    changed = true;
  };
  if (n.m_ucMediumType != s.m_ucMediumType) {
    line("FIBER_TYPE", MediumText(s), MediumText(n));
    Mark(t.mediumType, "mediumType");
    s.m_ucMediumType = n.m_ucMediumType;
  }
  if (n.m_strName != s.m_strName) {
    line("FIBER_NAME", s.m_strName, n.m_strName);
    Mark(t.name, "name");
    s.m_strName = n.m_strName;
  }
  if (n.m_strMemo != s.m_strMemo) {
    line("FIBER_MEMO", s.m_strMemo, n.m_strMemo);
    Mark(t.memo, "memo");
    s.m_strMemo = n.m_strMemo;
  }
  if (n.m_usReserveStatus != s.m_usReserveStatus) {
    // Both texts follow from the stored status alone: a stored 1 reads as disable to enable, any
    // other value as enable to disable.
    const bool wasDisabled = s.m_usReserveStatus == 1;
    line("FIBER_RESERVE", FiberLangRes::GetResStr(wasDisabled ? "STATUS_DISABLE" : "STATUS_ENABLE"),
         FiberLangRes::GetResStr(wasDisabled ? "STATUS_ENABLE" : "STATUS_DISABLE"));
    Mark(t.exAttribList, "Reserve");
    s.m_usReserveStatus = n.m_usReserveStatus;
  }
  if (n.m_iLevel != s.m_iLevel) {
    Mark(t.level, "level");
    s.m_iLevel = n.m_iLevel;
    changed = true;
  }
  if (Differ(n.m_dLength, s.m_dLength)) {
    line("FIBER_LENGTH", Fmt("%10.3f", s.m_dLength, "snprintf_s failed at line 3941"),
         Fmt("%10.3f", n.m_dLength, "snprintf_s failed at line 3943"));
    Mark(t.length, "length");
    s.m_dLength = n.m_dLength;
  }
  if (Differ(n.m_fFailureRate, s.m_fFailureRate)) {
    line("FIBER_FAILURE_RATE", Fmt("%10.2f", s.m_fFailureRate, "sprintf_s failed at line 3959"),
         Fmt("%10.2f", n.m_fFailureRate, "sprintf_s failed at line 3961"));
    Mark(t.exAttribList, "failureRate");
    s.m_fFailureRate = n.m_fFailureRate;
  }
  if (n.m_iMttr != s.m_iMttr) {
    line("FIBER_MTTR", Int(s.m_iMttr), Int(n.m_iMttr));
    Mark(t.exAttribList, "mttr");
    s.m_iMttr = n.m_iMttr;
  }
  if (Differ(n.m_fWane, s.m_fWane)) {
    line("FIBER_WANE", Fmt("%10.2f", s.m_fWane), Fmt("%10.2f", n.m_fWane));
    Mark(t.wane, "wane");
    s.m_fWane = n.m_fWane;
  }
  if (n.m_strMaintainUser != s.m_strMaintainUser) {
    line("FIBER_MAINTAINUSER", s.m_strMaintainUser, n.m_strMaintainUser);
    Mark(t.maintain, "maintain");
    s.m_strMaintainUser = n.m_strMaintainUser;
  }
  // An empty label, marker or owner means "not given" and keeps the stored text, whereas an empty
  // name or memo above overwrites it.
  if (!n.m_strUserLabel.empty() && n.m_strUserLabel != s.m_strUserLabel) {
    Mark(t.userLabel, "userLabel");
    s.m_strUserLabel = n.m_strUserLabel;
    changed = true;
  }
  if (!n.m_strUserMarker.empty() && n.m_strUserMarker != s.m_strUserMarker) {
    Mark(t.userLabel, "userMarker");
    s.m_strUserMarker = n.m_strUserMarker;
    changed = true;
  }
  if (!n.m_strOwner.empty() && n.m_strOwner != s.m_strOwner) {
    Mark(t.owner, "owner");
    s.m_strOwner = n.m_strOwner;
    changed = true;
  }
  // The state of a microwave fibre comes from the low byte of flag, not from n: 0x102 would store
  // 2. The comparison has to run before the assignment.
  if (n.m_usType == ns_utilmib::FIBER_TYPE_MICROWAVE) {
    changed = changed || s.m_ucState != static_cast<unsigned char>(flag & 0xFF);
    s.m_ucState = static_cast<unsigned char>(flag & 0xFF);
  }
  if (n.m_strRatio != s.m_strRatio) {
    s.m_strRatio = n.m_strRatio;
    changed = true;
  }
  if (n.m_iMaintainState != s.m_iMaintainState) {
    line("FIBER_MAINTAINSTATE", s.m_iMaintainState != 0 ? "OOS" : "IS", n.m_iMaintainState != 0 ? "OOS" : "IS");
    // Fills the slot only when it is free, so a Reserve, failureRate or mttr mark set above
    // survives.
    if (t.exAttribList.get() == nullptr) Mark(t.exAttribList, "MaintenanceState");
    s.m_iMaintainState = n.m_iMaintainState;
  }
  if (n.m_llDelayTime != s.m_llDelayTime) {
    line("FIBER_DELAYTIME", Int(s.m_llDelayTime), Int(n.m_llDelayTime));
    if (t.exAttribList.get() == nullptr) Mark(t.exAttribList, "DelayTime");
    s.m_llDelayTime = n.m_llDelayTime;
  }
  if (n.m_iWeight != s.m_iWeight) {
    s.m_iWeight = n.m_iWeight;
    changed = true;
  }
  return changed;
}

// Runs one change from the locked read to the event and returns 0 or the code of the step that
// failed. The change lines reach log before the store, so they are there for a failed store too.
uint32_t ChangeFiber(const TELinkweave& fiber, TEFiberLog& log, unsigned int flag, const std::string& taskFlag) {
  if (Fiber_TypeMapping::Instance() == nullptr) return static_cast<uint32_t>(-1);
  // Every failure exit below must delete the template; on success it is handed to
  // SendFiberInfoChgEvent and not touched again.
  auto* tmpl = new qinventoryfiber::QAsnFiberInfoTemplate();
  TELinkweave stored;
  {
    // Read, merge and store under the fibre's change lock: a change that
    // lands meanwhile is not lost.
    TNGuard guard(kFiberType, static_cast<uint32_t>(fiber.m_iFiberID), kObjChange);
    // A lock that was not obtained skips the read and leaves through the same branch as a failed
    // read.
    uint32_t rc = static_cast<uint32_t>(guard.m_iResult);
    if (rc == 0) rc = pSDHDataManager->GetFiberbyID(fiber.m_iFiberID, stored);
    if (rc != 0) {
      FiberTrace(1, "FIBER_TRACE: TNSDHDataMgrIF::GetFiberbyID failed! errCode(%ld).", static_cast<long>(rc));
      delete tmpl;
      return rc;
    }
    std::string lines;
    // The return value is not used: a request without differences is still stored and announced.
    MergeFiberChange(fiber, stored, lines, *tmpl, flag);
    log.m_strObjName += lines;
    rc = TNSDHDataMgrIF::ModifyFiberHeld(stored);
    if (rc != 0) {
      FiberTrace(1, "FIBER_TRACE: ChangeFiber ModifyFiber failed! errcode(%ld).", static_cast<long>(rc));
      delete tmpl;
      return rc;
    }
  }
  // Sent after the block has ended, so the change lock is no longer held while the event goes out.
  TNFiberAdapter::SendFiberInfoChgEvent(stored, tmpl, taskFlag);
  return 0;
}

}  // namespace VUDO_fiber
