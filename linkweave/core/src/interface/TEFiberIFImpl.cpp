// The TEFiberIF operations: forwarders to the fibre cache, the fibre tables
// and the name table, and the end names of a fibre.

#include <algorithm>
#include <limits>
#include <map>

#include "AlarmCommonIF.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberToClient.h"
#include "Fiber_TypeMapping.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "TEFiberIF.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "TransletPort.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

constexpr int kFiberType = 1;
// The mode handed to TNGuardRoot by the methods here that read pSDHDataManager under a root lock;
// the jumper operations use the same value for their reads.
constexpr int kRootRead = 0x12;
// EndName answers "--" for NE ids below this bound; the bound itself already gets a full name.
constexpr long kFirstNmNeId = 0x300000;
// Passed as the limit argument of GetAllFiber by the callers that want the whole set.
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

// The language text of a key: the key itself when the resources have none.
std::string ResText(const char* key) {
  const char* t = ZetoGetResString(key, "--");
  return t != nullptr ? std::string(t) : std::string(key);
}

// The first column of the first row of a name statement by the fibre's DN;
// empty on no DN, no row or a database error.
std::string NameByDN(const char* statement, const std::string& dn, const char* context) {
  // Without a DN there is nothing to bind to the statement's `dn` parameter, so no session is
  // opened at all.
  if (dn.empty()) return std::string();
  try {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    std::map<std::string, std::string> params{{"dn", dn}};
    dao::CExecStatus st = s.Select(statement, params, r);
    if (!st.IsOK()) {
      FiberTrace(1, "[%s] %s", context, st.GetErrMsg().c_str());
      return std::string();
    }
    // Only the first row is read; further rows with the same DN are ignored. The text is trimmed,
    // so a name of blanks comes back empty and EndName falls through to its next choice.
    if (!r.FetchNextRow()) return std::string();
    std::string name = r.GetValue(0).AsText();
    VUDO_util::Trim(name);
    return name;
  } catch (...) {
    // Nothing thrown by the database layer leaves this function: a display name is still built,
    // only without the stored part.
    FiberTrace(1, "[%s] catch exception", context);
    return std::string();
  }
}

// An aggregate filled by position from the braces in GetFiberEndNames, so the order of the members
// must match the order there. The three names are references into the fibre record, which must
// outlive this object; it is meant as a temporary for one EndName call.
struct EndFields {
  long neId;
  int shelfId;
  long slotId;
  int subSlotId;
  long portId;
  const std::string& boardName;
  const std::string& subBoardName;
  const std::string& portName;
};

// Builds shelf, slot and board, sub-board and port from left to right, leaving out the parts that
// are not set. Shelf 1, slot 3, board "ABC", no sub-board, port 2 named "OUT" gives the ShelfName
// text followed by "1-3-ABC-2(OUT)". `dn` and `source` matter only where a name is missing in the
// record and is looked up in the database.
std::string EndName(const EndFields& e, const std::string& dn, bool source) {
  if (e.neId < kFirstNmNeId) return "--";
  std::string out;
  if (e.shelfId != -1) out += ResText("ShelfName") + std::to_string(e.shelfId) + "-";
  if (e.slotId >= 0) {
    // A record without a board name takes the stored one as it is, with no slot number put before
    // it. The dash follows even when the lookup found nothing.
    if (e.boardName.empty()) {
      out += NameByDN(source ? "TEFiberIFImplDAO::getSrcBoardNameFromDB_WrapSql"
                             : "TEFiberIFImplDAO::getDstBoardNameFromDB_WrapSql",
                      dn, "getBoardNameFromDB");
      out += "-";
    } else {
      const std::string prefix = std::to_string(e.slotId) + "-";
      // The slot number is added only if the board name does not already start with it: for slot
      // 3, "ABC" becomes "3-ABC-", while "3-ABC" stays "3-ABC-" and not "3-3-ABC-". The dash
      // belongs to the prefix, so that for slot 3 a name such as "31-ABC" is not taken for one
      // that has its number.
      if (e.boardName.compare(0, prefix.size(), prefix) != 0) out += prefix;
      out += e.boardName + "-";
    }
  }
  if (!e.subBoardName.empty()) out += std::to_string(e.subSlotId) + "-" + e.subBoardName + "-";
  const unsigned long port = static_cast<unsigned long>(e.portId);
  // The upper 16 bits of the port id decide how much of the lower part is the number shown.
  // 0x30102 has 3 there, so 16 bits count and the number is 258; an id of 0x10102 that is not a
  // virtual port shows only its low 8 bits, which is 2.
  const bool wide = ((port >> 16) & 0xFFFF) == 3 || ns_translet::isVirtualPort(static_cast<int>(e.portId));
  const unsigned long number = wide ? (port & 0xFFFF) : (port & 0xFF);
  out += std::to_string(number);
  // The text in parentheses comes from the first source that has one: the record, then the
  // database by DN, then the PORT text with the number. The database is asked only when the record
  // has no port name, which saves a query per end.
  if (!e.portName.empty()) return out + "(" + e.portName + ")";
  std::string stored = NameByDN(
      source ? "TEFiberIFImplDAO::getSrcPortNameFromDB_WrapSql" : "TEFiberIFImplDAO::getDstPortNameFromDB_WrapSql", dn,
      "getPortNameFromDB");
  if (!stored.empty()) return out + "(" + stored + ")";
  return out + "(" + ResText("PORT") + "-" + std::to_string(number) + ")";
}

}  // namespace

// Copies without any check and overwrites the target's fields, so callers run it only after a
// successful read. The length is narrowed from double to float, and any non-zero reserve status
// becomes true.
void Linkweave2IFFiberInfo(const TELinkweave& f, IFFiberInfo& info) {
  info.m_iFiberID = f.m_iFiberID;
  info.m_strName = f.m_strName;
  info.m_ullSrcOneID = static_cast<uint64_t>(f.m_llSrcOneID);
  info.m_srcPort = f.GetSrcPort();
  info.m_ullSnkOneID = static_cast<uint64_t>(f.m_llSnkOneID);
  info.m_snkPort = f.GetSnkPort();
  info.m_iLevel = f.m_iLevel;
  info.m_ucDirection = f.m_ucDirection;
  info.m_fLength = static_cast<float>(f.m_dLength);
  info.m_fWane = f.m_fWane;
  info.m_strMaintainUser = f.m_strMaintainUser;
  info.m_strBuildUser = f.m_strBuildUser;
  info.m_strMemo = f.m_strMemo;
  info.m_strUniqueID = f.m_strUniqueID;
  info.m_strDN = f.m_strDN;
  info.m_strUserLabel = f.m_strUserLabel;
  info.m_usType = f.m_usType;
  info.m_uState = f.m_ucState;
  info.m_bReserved = f.m_usReserveStatus != 0;
  info.m_strAFDN = f.m_strSrcFDN;
  info.m_strZFDN = f.m_strSnkFDN;
}

// The version must be exactly equal; neither a newer nor an older one matches. `version` is a
// reference but is left unchanged.
bool TEFiberIFImpl::IsMatch(const std::string& name, uint64_t& version) {
  return name == TEFIBERIF_NAME && version == TEFIBERIF_VERSION;
}

uint32_t TEFiberIFImpl::GetAllFiberID(std::vector<int>& ids) {
  // Collected in a list of its own and then appended, so ids the caller already holds stay.
  // Whatever was collected is appended even when the code is not 0.
  std::vector<int> all;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiberID(all);
  ids.insert(ids.end(), all.begin(), all.end());
  return rc;
}

uint32_t TEFiberIFImpl::GetFiberByID(const int& id, IFFiberInfo& info) {
  TELinkweave f;
  uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(id, f);
  // On a failure, and also for id 0, `info` keeps its former content. The code is answered
  // unchanged, so with id 0 a result of 0 does not mean that `info` was filled.
  if (rc == 0 && id != 0) Linkweave2IFFiberInfo(f, info);
  return rc;
}

uint32_t TEFiberIFImpl::GetFiberByNativeID(const std::string& nativeId, IFFiberInfo& info) {
  TELinkweave f;
  const uint32_t rc = TNSDHDataMgrIF::GetFiberbyNativeID(nativeId, f);
  if (rc == 0) Linkweave2IFFiberInfo(f, info);
  return rc;
}

uint32_t TEFiberIFImpl::GetResIDByFiberIDs(const std::vector<int>& ids, std::vector<std::string>& resIds) {
  return TNSDHDataMgrIF::GetResIDByFiberIDs(ids, resIds);
}

uint32_t TEFiberIFImpl::GetResIDByFiberID(uint32_t id, std::string& resId) {
  // This method goes to pSDHDataManager directly and therefore takes the root lock itself. The
  // guard holds it until the return, so the lookup is finished before a writer can get in; a lock
  // that was not granted ends the call with the guard's code.
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return pSDHDataManager->GetResIDByFiberID(static_cast<int>(id), resId);
}

uint32_t TEFiberIFImpl::GetFiberIDByNativeID(const std::string& nativeId, int& id) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return pSDHDataManager->GetFiberIdByNativeID(nativeId, id);
}

// The port map has its own mutex: no fibre lock is needed to copy it.
uint32_t TEFiberIFImpl::GetAllFiberPort(std::list<TNCPPortIndex>& ports) {
  TNSDHDataMgrIF::GetAllPortIndex(ports);
  return 0;
}

uint32_t TEFiberIFImpl::ModifyPortName(const std::list<ID2NameIndex>& names) {
  // While the process is ending no name is written, and the caller gets the database error instead
  // of a success.
  if (ZetoIsExit()) return FIBER_ERR_DB;
  uint32_t rc = 0;
  for (const ID2NameIndex& n : names) {
    rc = TNFiberDBAccess::CreateIDName(n, n.m_name);
    if (rc != 0) VUDO_util::TETrace("Failed to CreateIDName !");
  }
  return rc;
}

uint32_t TEFiberIFImpl::DeleteIDName(const ID2NameIndex& index, uint32_t kind) {
  // The callee gets a copy, so the caller's const index stays as it is whatever is done to the
  // argument.
  ID2NameIndex copy = index;
  return TNFiberDBAccess::DeleteIDName(copy, static_cast<int>(kind));
}

uint32_t TEFiberIFImpl::SendAlmChangeToClient(const std::vector<int>& fiberIds) {
  TNFiberToClient::SendAlmChangeToClient(fiberIds);
  return 0;
}

namespace {

// The alarm values of the ports from their state words (high, low); -1 for
// both of a port whose state was not asked.
std::map<TNCPPortIndex, std::pair<int, int>> AlarmValues(const std::map<TNCPPortIndex, int64_t>& states) {
  std::map<TNCPPortIndex, std::pair<int, int>> values;
  for (const auto& [port, state] : states) {
    if (state == -1) {
      values[port] = {-1, -1};
      continue;
    }
    // The shift works on the unsigned value, so no sign bit is drawn into the upper half. A state
    // of 0x0000000200000005 gives the pair (2, 5): the high word first, the low word second.
    const uint64_t bits = static_cast<uint64_t>(state);
    values[port] = {static_cast<int>(bits >> 32), static_cast<int>(bits & 0xFFFFFFFFu)};
  }
  return values;
}

// Port states, then colours; the port-state step's code.
// The colours of the fibres from their ports' states: 0, or 0x42008101
// when the alarm interface is missing (no colour then).
uint32_t GetFiberColor(const std::map<TNCPPortIndex, int64_t>& states, const std::list<TELinkweave>& fibers,
                       FiberColorList& out) {
  uint64_t v = ALARMCOMMON_IF_VERSION;
  // The interface is asked for here although CalcFiberAlarmColor fetches it again: that function
  // returns nothing, so without this check a missing interface would look like a success with no
  // colours.
  if (ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &v) == nullptr) {
    FiberTrace(1, "Failed to get the pointer of AlarmCommonIF!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::map<TNCPPortIndex, std::pair<int, int>> alarms = AlarmValues(states);
  CalcFiberAlarmColor(out, alarms, fibers);
  return 0;
}

// The port states of the fibres, then their colours; `statusRc` takes the
// port states' code, the colour step's code is answered.
uint32_t ColourFibres(const std::list<TELinkweave>& fibers, FiberColorList& out, uint32_t& statusRc) {
  std::map<TNCPPortIndex, int64_t> states;
  // A failed state query does not end the work. The colours are computed from the states that did
  // arrive, and ports without one count as (0, 0) in CalcFiberAlarmColor.
  statusRc = GetPortStatusMap(states, fibers);
  if (statusRc != 0) FiberTraceStep("Call GetPortStatusMap faild.", static_cast<long>(statusRc));
  const uint32_t rc = GetFiberColor(states, fibers, out);
  if (rc != 0) FiberTraceStep("Call GetFiberColor faild.", static_cast<long>(rc));
  return rc;
}

}  // namespace

uint32_t TEFiberIFImpl::GetAllFiberColor(FiberColorList& out) {
  std::list<TELinkweave> all;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(all, kNoLimit);
  if (rc != 0) {
    FiberTraceStep("Call TNSDHDataMgrIF::GetAllFiber faild.", static_cast<long>(rc));
    return rc;
  }
  uint32_t statusRc = 0;
  ColourFibres(all, out, statusRc);
  // The answer is the code of the port-state step; a failure of the colour step is only traced by
  // ColourFibres. `out` can hold colours even when this code is not 0.
  return statusRc;
}

uint32_t TEFiberIFImpl::GetFiberColorByNE(const std::vector<uint64_t>& neIds, FiberColorList& out) {
  // With no NE asked for, the call ends before any lookup and leaves `out` untouched.
  if (neIds.empty()) return 0;
  std::list<TELinkweave> fibers;
  const uint32_t rc = GetFiberByNEs(std::vector<int>(neIds.begin(), neIds.end()), fibers);
  if (rc != 0) {
    FiberTraceStep("Call TNSDHDataMgrIF::GetFiberByNE faild.", static_cast<long>(rc));
    return rc;
  }
  uint32_t statusRc = 0;
  // Here the colour step's code is answered, unlike in GetAllFiberColor; a failed state query
  // shows up only in the trace.
  return ColourFibres(fibers, out, statusRc);
}

uint32_t TEFiberIFImpl::GetFiberIDByPort(const TNCPPortIndex& port, int& outId, int& inId) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return pSDHDataManager->GetFiberIDByPortIndex(port, outId, inId);
}

uint32_t TEFiberIFImpl::GetAllFiberNEID(std::vector<uint64_t>& neIds) {
  // The cache copies the ids under its NE-index read lock.
  return pSDHDataManager->GetAllFiberNEID(neIds);
}

uint32_t TEFiberIFImpl::GetFiberbyID(int id, TELinkweave& fiber) { return TNSDHDataMgrIF::GetFiberbyID(id, fiber); }

uint32_t TEFiberIFImpl::GetFiberbyNativeIDs(const std::set<std::string>& nativeIds, std::list<TELinkweave>& out,
                                            std::map<std::string, uint64_t>& codes) {
  return TNSDHDataMgrIF::GetFiberbyNativeID(nativeIds, out, codes);
}

uint32_t TEFiberIFImpl::GetUniqueFiberByNE(const std::vector<uint64_t>& neIds, std::list<TELinkweave>& out) {
  const uint32_t rc = GetFiberByNEs(std::vector<int>(neIds.begin(), neIds.end()), out);
  // Fewer than two fibres cannot hold a duplicate. Above that the list is cleaned up whatever the
  // code was, and the lookup's code is still the one answered.
  if (out.size() < 2) return rc;
  // In unique-id order, one fibre per unique id (fibres without one are
  // kept: they are told apart by their ids only).
  out.sort(ns_utilmib::IsTELinkweaveUniqueIDLess());
  // std::list::unique compares neighbours only, which is why the sort must come first. Of fibres
  // with the unique ids "u1", "u2", "u1" the sort brings the two "u1" together and one of them
  // goes.
  out.unique([](const TELinkweave& a, const TELinkweave& b) {
    return !a.m_strUniqueID.empty() && ns_utilmib::IsTELinkweaveUniqueIDEqual()(a, b);
  });
  return rc;
}

uint32_t TEFiberIFImpl::GetFiberLinkStyle(FiberLinkStyleMap& styles) {
  Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance();
  // Without the mapping there are no defaults to report: `styles` stays as it was and the answer
  // is still 0.
  if (mapping == nullptr) return 0;
  std::map<int, FiberLinkStyle> defaults;
  mapping->GetDefaultLinkStyle(defaults);
  // An entry already in `styles` under the same key is replaced; other keys the caller put there
  // stay. The pair holds the style first and the width second.
  for (const auto& d : defaults) styles[d.first] = std::make_pair(d.second.m_iLinkStyle, d.second.m_iLinkWidth);
  return 0;
}

uint32_t TEFiberIFImpl::GetFiberbyID2(const int& id, TELinkweave& fiber) { return GetFiberbyID(id, fiber); }

// Answers the source name first, the sink name second. Both ends pass the same fibre DN; the last
// argument picks the source or the sink statement, so it must agree with the fields in the braces.
// Each end can cost up to two database queries when its board and port names are empty.
std::pair<std::string, std::string> TEFiberIFImpl::GetFiberEndNames(const TELinkweave& f) {
  return {EndName({f.m_llSrcNeID, f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID, f.m_llSrcPortID,
                   f.m_strSrcSlotName, f.m_strSrcSubSlotName, f.m_strSrcPortName},
                  f.m_strDN, true),
          EndName({f.m_llSnkNeID, f.m_iSnkShelfID, f.m_llSnkSlotID, f.m_iSnkSubSlotID, f.m_llSnkPortID,
                   f.m_strSnkSlotName, f.m_strSnkSubSlotName, f.m_strSnkPortName},
                  f.m_strDN, false)};
}

uint32_t TEFiberIFImpl::GetAllFiber(std::list<TELinkweave>& out) { return TNSDHDataMgrIF::GetAllFiber(out, kNoLimit); }

uint32_t TEFiberIFImpl::GetFiberInfoByPortIndex(const TNCPPortIndex& port, TELinkweave& outFiber,
                                                TELinkweave& inFiber) {
  return TNSDHDataMgrIF::GetFiberPairByPort(port, outFiber, inFiber);
}

uint32_t TEFiberIFImpl::GetVirtualFiberByPort(const TNCPPortIndex& a, const TNCPPortIndex& z, bool& found,
                                              int& fiberId) {
  return TNSDHDataMgrIF::GetVirtualFiberByPort(a, z, found, fiberId);
}
