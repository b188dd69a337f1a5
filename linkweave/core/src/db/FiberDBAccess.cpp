// The fibre table, its reads and the id-to-name rows.
#include "FiberDBAccess.h"

#include <strings.h>

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "DaoHelpers.h"
#include "DaoTrace.h"
#include "FiberDbCommon.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberFilterSql.h"
#include "FiberQueryCond.h"
#include "InvRestAgent.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "TNMDBI.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoProcess.h"

using fiberdb::Eval;
using fiberdb::kInventoryDB;
using fiberdb::Params;
using ns_utilmib::TELinkweave;

namespace {

// The two delete calls and the sorted id query name the table through this constant; the named
// statements carry their own text elsewhere.
const char* const kFiberTable = "tFiber";
// End NEs with an id from 0 up to just below this bound get their name from the REST agent when a
// row becomes a record; ids at or above it, and negative ids, keep the name stored in the row.
constexpr long kFirstRealNeId = 0x300000;

// The REST agent's name of an NE (empty when it has none), asked for each
// row.
std::string AgentNeName(long ne) {
  // The string starts empty and the call's result is not looked at, so an NE the agent has no name
  // for gives an empty name, not an error.
  std::string name;
  NsInvRestAgent::InvEmfRestAgent::Instance().GetDevName(static_cast<unsigned long>(ne), name);
  return name;
}

// One body serves both ways of filling a record. Given an rvalue (ReadRows) PO deduces to a plain
// type and the strings are moved out of the row; given a const reference (FiberPO2Linkweave) it
// deduces to an lvalue reference and the strings are copied, so the caller's row stays whole. The
// sub-slot names are not set here; ExcuteSQLQuerySubSlotName reads those.
template <class PO>
void PoToRecord(PO&& po, TELinkweave& f) {
  constexpr bool kMove = !std::is_lvalue_reference<PO>::value;
  // The return type must stay decltype(auto): it yields an rvalue reference in the moving case and
  // a const reference in the copying case, so the assignment below picks move or copy without a
  // temporary string.
  auto take = [](auto& from) -> decltype(auto) {
    if constexpr (kMove)
      return std::move(from);
    else
      return static_cast<const std::string&>(from);
  };
  // From here on each string member of the row is taken at most once. In the moving case a second
  // take of the same member would find a moved-from string.
  f.m_iFiberID = po.cID;
  f.m_iEmsFiberID = po.cEmsFiberID;
  f.m_llSrcNeID = po.cANE;
  f.m_llSrcOneID = po.cAONE;
  f.m_iSrcShelfID = po.cAShelf;
  f.m_llSrcSlotID = po.cASlot;
  f.m_iSrcSubSlotID = po.cASubSlot;
  f.m_llSrcPortID = po.cAPort;
  f.m_strSrcCliName = take(po.cACliName);
  f.m_llSnkNeID = po.cZNE;
  f.m_llSnkOneID = po.cZONE;
  f.m_iSnkShelfID = po.cZShelf;
  f.m_llSnkSlotID = po.cZSlot;
  f.m_iSnkSubSlotID = po.cZSubSlot;
  f.m_llSnkPortID = po.cZPort;
  f.m_strSnkCliName = take(po.cZCliName);
  f.m_iLevel = po.cLevel;
  f.m_ucDirection = static_cast<unsigned char>(po.cDirection);
  f.m_dLength = po.cLength;
  f.m_fWane = po.cWane;
  f.m_usType = static_cast<unsigned short>(po.cType);
  f.m_ucMediumType = static_cast<unsigned char>(po.cMediumType);
  f.m_strName = take(po.cName);
  f.m_strBuildUser = take(po.cBuildUser);
  f.m_strMaintainUser = take(po.cMaintainUser);
  f.m_llBuildTime = po.cBuildtime;
  f.m_ucState = static_cast<unsigned char>(po.cState);
  f.m_strMemo = take(po.cMemo);
  f.m_strUserLabel = take(po.cUserLabel);
  f.m_strUserMarker = take(po.cUserMarker);
  f.m_strOwner = take(po.cOwner);
  f.m_strUniqueID = take(po.cUniqueID);
  f.m_iPortState = po.cPortState;
  f.m_usReserveStatus = static_cast<unsigned short>(po.cReserveStatus);
  f.m_strSrcFDN = take(po.cAFDN);
  f.m_strSnkFDN = take(po.cZFDN);
  f.m_strSpeed = take(po.cSpeed);
  f.m_iWeight = po.cWeight;
  f.m_strRatio = take(po.cRatio);
  f.m_iMaintainState = po.cMaintainState;
  f.m_llDelayTime = po.cDelayTime;
  f.m_strDN = take(po.cDN);
  f.m_fFailureRate = po.cFailureRate;
  f.m_iMttr = po.cMttr;
  f.m_strSrcOneName = take(po.srcOneName);
  f.m_strSrcNeName = take(po.srcNeName);
  f.m_strSrcSlotName = take(po.srcSlotName);
  f.m_strSrcPortName = take(po.srcPortName);
  f.m_strSnkOneName = take(po.dstOneName);
  f.m_strSnkNeName = take(po.dstNeName);
  f.m_strSnkSlotName = take(po.dstSlotName);
  f.m_strSnkPortName = take(po.dstPortName);
  // The stored cEms is read with the row but not carried over: a record made from a row has 0 here
  // and no task flag, even when the target record held other values before.
  f.m_iEms = 0;
  f.m_strTaskFlag.clear();
  // This runs after the stored names were taken, so the agent's answer replaces them, an empty
  // answer included. NE 0x2FFFFF is asked for, NE 0x300000 keeps its stored name, and -1 keeps it
  // too. A row may thus cost two agent calls, which counts when the whole table is read.
  if (po.cANE >= 0 && po.cANE < kFirstRealNeId) f.m_strSrcNeName = AgentNeName(po.cANE);
  if (po.cZNE >= 0 && po.cZNE < kFirstRealNeId) f.m_strSnkNeName = AgentNeName(po.cZNE);
}

// The columns of the current row, in the order of the fibre table's select.
void ReadPo(dao::CExecResult& cursor, TEFiberPO& po) {
  // Columns are read by position, so this chain and the select lists must change together. The
  // order is not that of the record layout: the end names follow cReserveStatus, and the two FDNs
  // come after cMaintainState. The sub-slot names are not among the columns.
  cursor >> po.cID >> po.cEmsFiberID >> po.cANE >> po.cAONE >> po.cAShelf >> po.cASlot >> po.cASubSlot >> po.cAPort >>
      po.cACliName >> po.cZNE >> po.cZONE >> po.cZShelf >> po.cZSlot >> po.cZSubSlot >> po.cZPort >> po.cZCliName >>
      po.cLevel >> po.cEms >> po.cDirection >> po.cLength >> po.cWane >> po.cType >> po.cMediumType >> po.cName >>
      po.cBuildUser >> po.cMaintainUser >> po.cBuildtime >> po.cState >> po.cMemo >> po.cUserLabel >> po.cUserMarker >>
      po.cOwner >> po.cUniqueID >> po.cPortState >> po.cReserveStatus >> po.srcOneName >> po.srcNeName >>
      po.srcSlotName >> po.srcPortName >> po.dstOneName >> po.dstNeName >> po.dstSlotName >> po.dstPortName >>
      po.cSpeed >> po.cWeight >> po.cRatio >> po.cMaintainState >> po.cAFDN >> po.cZFDN >> po.cDelayTime >> po.cDN >>
      po.cFailureRate >> po.cMttr;
}

// Appends to the list and does not clear it; rows read before a failure therefore stay with the
// caller.
void ReadRows(dao::CExecResult& cursor, std::list<TELinkweave>& out) {
  while (cursor.FetchNextRow()) {
    // A fresh row object for each pass, since the previous one had its strings moved away.
    TEFiberPO po;
    ReadPo(cursor, po);
    // The record is made in the list first and filled in place, so no finished record has to be
    // copied or moved into it.
    out.emplace_back();
    PoToRecord(std::move(po), out.back());
  }
}

// Binds the six ids and the CLI name under their "index." names, and the new name under the
// parameter name the statement expects: "strUpdateName" for the rename of a row, "name" for the
// insert and for ModifyIDName. The index's own m_name is bound separately as "index.m_name", so it
// may differ from the name being written.
dao::CParamSet IndexParams(const ID2NameIndex& index, const std::string& nameParam, const std::string& name) {
  Params p;
  p.Set("index.m_oneID", index.m_oneID)
      .Set("index.m_neID", index.m_neID)
      .Set("index.m_shelfID", index.m_shelfID)
      .Set("index.m_slotID", index.m_slotID)
      .Set("index.m_subSlotID", index.m_subSlotID)
      .Set("index.m_portID", index.m_portID)
      .Set("index.m_cliName", index.m_cliName)
      .Set("index.m_name", index.m_name)
      .Set(nameParam, name);
  // The set is returned by value, so it does not depend on the local builder.
  return p.Get();
}

// The four updates of a rename in one transaction: a failing one leaves
// every end name as it was, not the fibre rows renamed and the links not.
uint32_t RunRenames(const std::string (&names)[4], const dao::CParamSet& params) {
  // The session covers the whole transaction, and every path that leaves after a failed update
  // rolls back first, so the session is not given up with half of the renames pending.
  dao::CSqlSession s(kInventoryDB);
  if (Plinth::GetDBErrCode(s.BeginTransaction(), "rename begin") != 0) return FIBER_ERR_DB;
  for (const std::string& full : names) {
    dao::CExecStatus st = impl_dao::CSqlSession_Impl::RunNamed(s, impl_dao::OP_UPDATE, full, params, nullptr);
    // The trace label is the part after the class name:
    // "TNFiberDBAccessDAO::ModifyANENameForFiber__ExecSql" gives "ModifyANENameForFiber__ExecSql".
    // This counts on a "::" in each name, which RenameEnds puts there.
    std::string shortName = full;
    shortName = shortName.substr(shortName.find("::") + 2);
    if (Plinth::GetDBErrCode(st, shortName.c_str()) != 0) {
      s.Rollback();
      return FIBER_ERR_DB;
    }
  }
  // A failed commit is answered like a failed update, so 0 means that all four updates were
  // committed.
  return Plinth::GetDBErrCode(s.Commit(), "rename commit") != 0 ? FIBER_ERR_DB : 0;
}

// The check's own code is passed back rather than FIBER_ERR_DB. It is cast to unsigned, so a code
// of -1 arrives as 4294967295; the callers here compare it with 0 only and hand it on.
uint32_t CheckConnection(const char* text, int level) {
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) FiberTrace(level, "FIBER_TRACE: '%s', errCode(%d). \n", text, rc);
  return static_cast<uint32_t>(rc);
}

// One kind of end name ("NE", "ONE", "Port", "Slot") renamed in the A and Z
// ends of the fibre and the link rows (the four updates
// TNFiberDBAccessDAO::Modify<A|Z><kind>NameFor<Fiber|Link>). A failed
// connection check is traced as `checkFailed`; an empty name changes nothing
// when `emptyName` is given (and traced), else it is renamed as any other;
// an exception is traced as `failure`.
uint32_t RenameEnds(const char* checkFailed, const char* emptyName, const char* kind, const char* failure,
                    const std::string& name, const std::function<dao::CParamSet()>& params) {
  // The statement names are put together from the kind. "Port" gives ModifyAPortNameForFiber,
  // ModifyZPortNameForFiber, ModifyAPortNameForLink and ModifyZPortNameForLink, run in that order.
  // A new kind needs four statements named after this pattern.
  const std::string dao = "TNFiberDBAccessDAO::Modify";
  const std::string names[4] = {dao + "A" + kind + "NameForFiber__ExecSql", dao + "Z" + kind + "NameForFiber__ExecSql",
                                dao + "A" + kind + "NameForLink__ExecSql", dao + "Z" + kind + "NameForLink__ExecSql"};
  try {
    // The connection is checked before the name, so an empty name on a broken connection answers
    // the connection's code and not 0.
    uint32_t rc = CheckConnection(checkFailed, 3);
    if (rc != 0) return rc;
    if (emptyName != nullptr && name.empty()) {
      VUDO_util::TETrace("%s", emptyName);
      return 0;
    }
    // The parameters come from a callable so that they are built only after both checks and inside
    // the try block; an exception while building them is then traced and answered like one from
    // the updates.
    return RunRenames(names, params());
  } catch (...) {
    VUDO_util::TETrace("%s", failure);
    return FIBER_ERR_DB;
  }
}

}  // namespace

// ---- records ------------------------------------------------------------------------

const dao::CRecordLayout<TEFiberPO>& dao::CRecordTraits<TEFiberPO>::Layout() {
  // Built on the first call and shared from then on; the initialisation of a local static is
  // thread-safe. Each string has to match the member beside it, which the compiler cannot check.
  // Both sub-slot names are in the layout although ReadPo does not read them.
  static const auto l = dao::CRecordLayout<TEFiberPO>("TEFiberPO")
                            .Field("cID", &TEFiberPO::cID)
                            .Field("cEmsFiberID", &TEFiberPO::cEmsFiberID)
                            .Field("cANE", &TEFiberPO::cANE)
                            .Field("cAONE", &TEFiberPO::cAONE)
                            .Field("cAShelf", &TEFiberPO::cAShelf)
                            .Field("cASlot", &TEFiberPO::cASlot)
                            .Field("cASubSlot", &TEFiberPO::cASubSlot)
                            .Field("cAPort", &TEFiberPO::cAPort)
                            .Field("cACliName", &TEFiberPO::cACliName)
                            .Field("cZNE", &TEFiberPO::cZNE)
                            .Field("cZONE", &TEFiberPO::cZONE)
                            .Field("cZShelf", &TEFiberPO::cZShelf)
                            .Field("cZSlot", &TEFiberPO::cZSlot)
                            .Field("cZSubSlot", &TEFiberPO::cZSubSlot)
                            .Field("cZPort", &TEFiberPO::cZPort)
                            .Field("cZCliName", &TEFiberPO::cZCliName)
                            .Field("cLevel", &TEFiberPO::cLevel)
                            .Field("cEms", &TEFiberPO::cEms)
                            .Field("cDirection", &TEFiberPO::cDirection)
                            .Field("cLength", &TEFiberPO::cLength)
                            .Field("cWane", &TEFiberPO::cWane)
                            .Field("cType", &TEFiberPO::cType)
                            .Field("cMediumType", &TEFiberPO::cMediumType)
                            .Field("cName", &TEFiberPO::cName)
                            .Field("cBuildUser", &TEFiberPO::cBuildUser)
                            .Field("cMaintainUser", &TEFiberPO::cMaintainUser)
                            .Field("cBuildtime", &TEFiberPO::cBuildtime)
                            .Field("cState", &TEFiberPO::cState)
                            .Field("cMemo", &TEFiberPO::cMemo)
                            .Field("cUserLabel", &TEFiberPO::cUserLabel)
                            .Field("cUserMarker", &TEFiberPO::cUserMarker)
                            .Field("cOwner", &TEFiberPO::cOwner)
                            .Field("cUniqueID", &TEFiberPO::cUniqueID)
                            .Field("cPortState", &TEFiberPO::cPortState)
                            .Field("cReserveStatus", &TEFiberPO::cReserveStatus)
                            .Field("cAFDN", &TEFiberPO::cAFDN)
                            .Field("cZFDN", &TEFiberPO::cZFDN)
                            .Field("cSpeed", &TEFiberPO::cSpeed)
                            .Field("cWeight", &TEFiberPO::cWeight)
                            .Field("cRatio", &TEFiberPO::cRatio)
                            .Field("cMaintainState", &TEFiberPO::cMaintainState)
                            .Field("cDelayTime", &TEFiberPO::cDelayTime)
                            .Field("cDN", &TEFiberPO::cDN)
                            .Field("cFailureRate", &TEFiberPO::cFailureRate)
                            .Field("cMttr", &TEFiberPO::cMttr)
                            .Field("srcOneName", &TEFiberPO::srcOneName)
                            .Field("srcNeName", &TEFiberPO::srcNeName)
                            .Field("srcSlotName", &TEFiberPO::srcSlotName)
                            .Field("srcSubSlotName", &TEFiberPO::srcSubSlotName)
                            .Field("srcPortName", &TEFiberPO::srcPortName)
                            .Field("dstOneName", &TEFiberPO::dstOneName)
                            .Field("dstNeName", &TEFiberPO::dstNeName)
                            .Field("dstSlotName", &TEFiberPO::dstSlotName)
                            .Field("dstSubSlotName", &TEFiberPO::dstSubSlotName)
                            .Field("dstPortName", &TEFiberPO::dstPortName);
  return l;
}

// Covers the six ids, the CLI name and the name, so that an index can be handed whole to the
// select of CreateIDName and to the delete of DeleteIDName.
const dao::CRecordLayout<ID2NameIndex>& dao::CRecordTraits<ID2NameIndex>::Layout() {
  static const auto l = dao::CRecordLayout<ID2NameIndex>("ID2NameIndex")
                            .Field("m_oneID", &ID2NameIndex::m_oneID)
                            .Field("m_neID", &ID2NameIndex::m_neID)
                            .Field("m_shelfID", &ID2NameIndex::m_shelfID)
                            .Field("m_slotID", &ID2NameIndex::m_slotID)
                            .Field("m_subSlotID", &ID2NameIndex::m_subSlotID)
                            .Field("m_portID", &ID2NameIndex::m_portID)
                            .Field("m_cliName", &ID2NameIndex::m_cliName)
                            .Field("m_name", &ID2NameIndex::m_name);
  return l;
}

// Fills a row for CreateFiber and ModifyFiber by copying; the fibre is left as it was. It is not
// the exact inverse of PoToRecord: cEms is taken from GetEmID() and both sub-slot names are
// filled, while the way back sets the EMS to 0 and leaves the sub-slot names alone.
void Linkweave2FiberPO(const TELinkweave& f, TEFiberPO& po) {
  po.cID = f.m_iFiberID;
  po.cEmsFiberID = f.m_iEmsFiberID;
  // NE, ONE, slot and port ids and the build time are cast to int for the row, so a value has to
  // fit an int to come back unchanged.
  po.cANE = static_cast<int>(f.m_llSrcNeID);
  po.cAONE = static_cast<int>(f.m_llSrcOneID);
  po.cAShelf = f.m_iSrcShelfID;
  po.cASlot = static_cast<int>(f.m_llSrcSlotID);
  po.cASubSlot = f.m_iSrcSubSlotID;
  po.cAPort = static_cast<int>(f.m_llSrcPortID);
  po.cACliName = f.m_strSrcCliName;
  po.cZNE = static_cast<int>(f.m_llSnkNeID);
  po.cZONE = static_cast<int>(f.m_llSnkOneID);
  po.cZShelf = f.m_iSnkShelfID;
  po.cZSlot = static_cast<int>(f.m_llSnkSlotID);
  po.cZSubSlot = f.m_iSnkSubSlotID;
  po.cZPort = static_cast<int>(f.m_llSnkPortID);
  po.cZCliName = f.m_strSnkCliName;
  po.cLevel = f.m_iLevel;
  po.cEms = f.GetEmID();
  po.cDirection = f.m_ucDirection;
  po.cLength = f.m_dLength;
  po.cWane = f.m_fWane;
  po.cType = f.m_usType;
  po.cMediumType = f.m_ucMediumType;
  po.cName = f.m_strName;
  po.cBuildUser = f.m_strBuildUser;
  po.cMaintainUser = f.m_strMaintainUser;
  po.cBuildtime = static_cast<int>(f.m_llBuildTime);
  po.cState = f.m_ucState;
  po.cMemo = f.m_strMemo;
  po.cUserLabel = f.m_strUserLabel;
  po.cUserMarker = f.m_strUserMarker;
  po.cOwner = f.m_strOwner;
  po.cUniqueID = f.m_strUniqueID;
  po.cPortState = f.m_iPortState;
  po.cReserveStatus = f.m_usReserveStatus;
  po.cAFDN = f.m_strSrcFDN;
  po.cZFDN = f.m_strSnkFDN;
  po.cSpeed = f.m_strSpeed;
  po.cWeight = f.m_iWeight;
  po.cRatio = f.m_strRatio;
  po.cMaintainState = f.m_iMaintainState;
  po.cDelayTime = f.m_llDelayTime;
  po.cDN = f.m_strDN;
  po.cFailureRate = f.m_fFailureRate;
  po.cMttr = f.m_iMttr;
  po.srcOneName = f.m_strSrcOneName;
  po.srcNeName = f.m_strSrcNeName;
  po.srcSlotName = f.m_strSrcSlotName;
  po.srcSubSlotName = f.m_strSrcSubSlotName;
  po.srcPortName = f.m_strSrcPortName;
  po.dstOneName = f.m_strSnkOneName;
  po.dstNeName = f.m_strSnkNeName;
  po.dstSlotName = f.m_strSnkSlotName;
  po.dstSubSlotName = f.m_strSnkSubSlotName;
  po.dstPortName = f.m_strSnkPortName;
}

// The row is passed as an lvalue, which selects the copying form of PoToRecord; the caller can go
// on using it.
void FiberPO2Linkweave(const TEFiberPO& po, TELinkweave& fiber) { PoToRecord(po, fiber); }

// ---- fibre rows -------------------------------------------------------------------

namespace {

// A stored fibre table with the end-name columns of before ("srcNeName" and
// the like) has them renamed, its rows kept. 0 when there was nothing to do.
uint32_t RenameOldEndNameColumns(dao::CSqlSession& s) {
  // Only a successful look that finds the table goes further. A failed look and a missing table
  // both leave on the next check, the status deciding the answer; a missing table is then left for
  // the create statement in EnsureTables.
  bool exists = false;
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::IsTableExists(s, "InventoryDB..tFiber", exists);
  if (!st.IsOK() || !exists) return Eval(st, "TNFiberDBAccess::EnsureTables table");
  dao::CExecResult columns;
  st = impl_dao::CSqlSession_Impl::ExecAnySql(s, "TNFiberDBAccessDAO::ReadFiberColumns__ExecSql", dao::no_param,
                                              columns);
  if (!st.IsOK()) return Eval(st, "TNFiberDBAccess::EnsureTables columns");
  // One column serves as the mark of the old layout: when "srcNeName" is there, all end-name
  // columns are taken to be the old ones. Case is ignored in the comparison, so a catalogue that
  // returns the name in another case still matches. Once the columns are renamed the mark is gone,
  // so a later start finds nothing to do.
  bool old = false;
  for (size_t c = 0; c < columns.GetColumnCount() && !old; ++c)
    old = strcasecmp(columns.GetColumnName(c).c_str(), "srcNeName") == 0;
  if (!old) return 0;
  VUDO_util::TETrace("[TNFiberDBAccess::EnsureTables] the end-name columns of tFiber are renamed");
  return Eval(
      impl_dao::CSqlSession_Impl::ExecAnySql(s, "TNFiberDBAccessDAO::RenameEndNameColumns__ExecSql", dao::no_param),
      "TNFiberDBAccess::EnsureTables rename");
}

}  // namespace

// Brings the fibre tables up to date; meant to be run before the reads and writes here that rely
// on the present column names.
uint32_t TNFiberDBAccess::EnsureTables() {
  dao::CSqlSession s(kInventoryDB);
  // The rename comes first and its failure ends the call, so the create statement does not run
  // against a fibre table that still has its old columns.
  if (const uint32_t rc = RenameOldEndNameColumns(s); rc != 0) return rc;
  dao::CExecStatus st =
      impl_dao::CSqlSession_Impl::ExecAnySql(s, "TNFiberDBAccessDAO::CreateTables__ExecSql", dao::no_param);
  return Eval(st, "TNFiberDBAccess::EnsureTables");
}

uint32_t TNFiberDBAccess::CreateFiber(const TELinkweave& fiber) {
  // No new fibre is written once the process is exiting; the caller gets FIBER_ERR_DB, as for a
  // failed insert. ModifyFiber has no such check, so an existing row can still be updated then.
  if (ZetoIsExit()) return FIBER_ERR_DB;
  dao::CSqlSession s(kInventoryDB);
  TEFiberPO po;
  Linkweave2FiberPO(fiber, po);
  return Eval(impl_dao::CSqlSession_Impl::Insert(s, "TNFiberDBAccessDAO::CreateFiber__WrapSql", po),
              "TNFiberDBAccess::CreateFiber");
}

// Writes the whole record, not only the fields that changed: what the caller leaves at a default
// in the fibre is handed to the update as well. Start from a fibre that was fully read.
uint32_t TNFiberDBAccess::ModifyFiber(const TELinkweave& fiber) {
  dao::CSqlSession s(kInventoryDB);
  TEFiberPO po;
  Linkweave2FiberPO(fiber, po);
  return Eval(impl_dao::CSqlSession_Impl::Update(s, "TNFiberDBAccessDAO::ModifyFiber__WrapSql", po),
              "TNFiberDBAccess::ModifyFiber");
}

// Goes through TNMDBI instead of a session, so its codes are those of that class, passed on
// unchanged and not folded into FIBER_ERR_DB.
uint32_t TNFiberDBAccess::DeleteFiberRecord(int id) {
  ns_invtdatalayer::TNMDBI db;
  int rc = fiberdb::Connect(db, "Failed to check the Database connection when delete fiber!");
  if (rc != 0) return static_cast<uint32_t>(rc);
  rc = db.DeleteRecordByID(kFiberTable, "cID", id);
  if (rc != 0) VUDO_util::TETrace("Failed to delete record by fiberID when delete fiber!");
  return static_cast<uint32_t>(rc);
}

uint32_t TNFiberDBAccess::DeleteFiberRecords(const std::list<int>& ids) {
  // An empty list is a success and does not even need a connection, so it answers 0 also while the
  // database is down.
  if (ids.empty()) return 0;
  ns_invtdatalayer::TNMDBI db;
  int rc = fiberdb::Connect(db, "Failed to check the Database connection when delete batch fiber!");
  if (rc != 0) return static_cast<uint32_t>(rc);
  // "No row matched" is passed up: the caller tells a missing fibre apart.
  rc = db.DeleteRecordByIDlist(kFiberTable, "cID", ids);
  if (rc != 0) VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber!");
  return static_cast<uint32_t>(rc);
}

// Opens the row reader to callers that hold a cursor of their own. The cursor's columns must have
// the order of ReadPo, and the records are appended to the list.
void TNFiberDBAccess::ReadFiberRows(dao::CExecResult& cursor, std::list<TELinkweave>& out) { ReadRows(cursor, out); }

uint32_t TNFiberDBAccess::DeleteIDName(const ID2NameIndex& index, int kind) {
  dao::CSqlSession s(kInventoryDB);
  // The kinds and the branch numbers do not run in step: kind 2 takes branch_2, kind 3 takes
  // branch_1, and every other value, 0 and 1 included, takes branch_0.
  const char* name = kind == 2   ? "TNFiberDBAccessDAO::DeleteIDName__WrapSql__branch_2"
                     : kind == 3 ? "TNFiberDBAccessDAO::DeleteIDName__WrapSql__branch_1"
                                 : "TNFiberDBAccessDAO::DeleteIDName__WrapSql__branch_0";
  return Eval(impl_dao::CSqlSession_Impl::Delete(s, name, index), "TNFiberDBAccess::DeleteIDName");
}

// Runs a finished query and takes the first column of each row as an int id. The text is run as
// given with no parameters, so it must be complete and its values already quoted. Ids are appended
// to what the vector holds; a query that fails outright adds none.
uint32_t TNFiberDBAccess::GetFiberIDBySQL(dao::CSqlSession& session, const std::string& sql, std::vector<int>& ids) {
  try {
    dao::CCursorTable cursor;
    std::string sqlId = dao::AutoAssembleSqlID(__FILE__, "GetFiberIDBySQL", __LINE__);
    const dao::CExecStatus st =
        impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(session, sqlId, dao::SQL_TYPE_ANY, sql, dao::no_param, cursor);
    if (Plinth::GetDBErrCode(st, sql.c_str()) != 0) return FIBER_ERR_DB;
    while (cursor.FetchNextRow()) {
      int id = 0;
      cursor >> id;
      ids.push_back(id);
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

// The same query in a session of its own, for callers that have none open.
uint32_t TNFiberDBAccess::GetFiberIDBySQL(const std::string& sql, std::vector<int>& ids) {
  dao::CSqlSession s(kInventoryDB);
  return GetFiberIDBySQL(s, sql, ids);
}

uint32_t TNFiberDBAccess::GetVirtualNeType(std::vector<int>& types) {
  try {
    // The table name is joined with its database by CombineDbNameObject, as the statement is plain
    // text here and not expanded from a named one. The same text is used for the traces, the run
    // and the error report.
    std::string text =
        "select type from " + Plinth::CombineDbNameObject("InventoryDB", "tbl_Reg_TypeInfo") + " where id = 3";
    OrigFuncTraceGuard caller(__FILE__, __LINE__, "GetVirtualNeType");
    caller.TraceSql(text, __LINE__);
    CDAFuncTraceGuard guard(__FILE__, __LINE__, "TNFiberDBAccessDAO::GetVirtualNeType__ExecSql");
    guard.TraceSql(text, __LINE__);
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    fiberdb::RunExec(s, impl_dao::OP_SELECT, "TNFiberDBAccessDAO::GetVirtualNeType__ExecSql", dao::CParamSet(), text,
                     cursor);
    if (Plinth::GetDBErrCode(cursor, text.c_str()) != 0) return FIBER_ERR_DB;
    // Every matching row adds its type, so the vector may grow by none, one or more; no match is
    // answered with 0 and an unchanged vector.
    while (cursor.FetchNextRow()) {
      int t = 0;
      cursor >> t;
      types.push_back(t);
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

// ---- reads --------------------------------------------------------------------------

int TNFiberDBAccess::GetTotalFiberNum() {
  // Returns the count itself, not an error code: 0 is an empty table and -1 a failed query, so a
  // caller has to test for a negative number before using it.
  dao::CSqlSession s(kInventoryDB);
  dao::CCursorTable cursor;
  dao::CExecStatus st =
      impl_dao::CSqlSession_Impl::Select(s, "TNFiberDBAccessDAO::GetTotalFiberNum_WrapSql", dao::no_param, cursor);
  if (!st.IsOK()) {
    FiberTrace(1, "TNFiberDBAccess::GetTotalFiberNum failed: %d", static_cast<int>(st.GetErrCode()));
    return -1;
  }
  int n = 0;
  while (cursor.FetchNextRow()) cursor >> n;
  return n;
}

// The one read of whole fibre rows that the other reads in this class and the cache load go
// through. An empty condition reads the full table with a plain select; any other is joined into
// the statement. The records are appended, so a caller that needs only the new rows clears the
// list first, as GetFiberInfoByCondition does.
uint32_t TNFiberDBAccess::ExcuteSQLByCondition(dao::CSqlSession& session, const std::string& condition,
                                               std::list<TELinkweave>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "ExcuteSQLByCondition");
  try {
    // Declared outside the branch because both error reports below use it; for a read of the full
    // table it is empty.
    std::string stripped;
    dao::CCursorTable cursor;
    // Rows become records as they arrive instead of all being held first.
    cursor.StreamRows();
    if (!condition.empty()) {
      // Callers may write the condition with or without its leading where keyword: GetFiberByID
      // passes " where cID = 7", and the keyword is taken off before the text is set into the
      // statement.
      stripped = StripWhereKeyword(condition);
      VUDO_util::TETrace("TNFiberDBAccess::ExcuteSQLByCondition! selectCondition :%s", condition.c_str());
      fiberdb::RunJoined(session, "TNFiberDBAccessDAO::ExcuteSQLByCondition__ExecSql__branch_1",
                         Params().Set("condition", stripped), cursor);
    } else {
      impl_dao::CSqlSession_Impl::Select(session, "TNFiberDBAccessDAO::ExcuteSQLByCondition__ExecSql__branch_0",
                                         dao::no_param, cursor);
    }
    if (Plinth::GetDBErrCode(cursor, stripped.c_str()) != 0) return FIBER_ERR_DB;
    ReadFiberRows(cursor, out);
    // A failure while the rows streamed in ended them early: the rows read
    // so far stay in the list, the read answers the failure.
    if (Plinth::GetDBErrCode(cursor, stripped.c_str()) != 0) return FIBER_ERR_DB;
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

uint32_t TNFiberDBAccess::GetFiberInfoByCondition(const std::string& condition, std::list<TELinkweave>& out,
                                                  dao::CSqlSession& session) {
  // Clears before the query, so after a failure the list holds at most rows of this read and none
  // from an earlier one.
  out.clear();
  uint32_t rc = ExcuteSQLByCondition(session, condition, out);
  if (rc != 0) VUDO_util::TETrace("ExcuteSQLByCondition failed!");
  return rc;
}

uint32_t TNFiberDBAccess::GetFiberByID(int id, TELinkweave& fiber) {
  std::string cond = " where cID = " + std::to_string(id);
  dao::CSqlSession s(kInventoryDB);
  std::list<TELinkweave> rows;
  uint32_t rc = GetFiberInfoByCondition(cond, rows, s);
  if (rc != 0) {
    VUDO_util::TETrace("in TNFiberDBAccess::GetFiberByID call GetFiberInfoByCondition failed error=%d",
                       static_cast<int>(rc));
    return rc;
  }
  // An id without a row also answers 0 and leaves the fibre untouched. A caller that must tell a
  // missing fibre apart has to look at the record, for instance by comparing its id with the one
  // asked for.
  if (!rows.empty()) fiber = rows.back();
  return 0;
}

// An empty list of ids returns at once and does not clear the output, whereas a non-empty one
// replaces the output through GetFiberInfoByCondition.
uint32_t TNFiberDBAccess::GetFiberByID(const std::list<int>& ids, std::list<TELinkweave>& out) {
  if (ids.empty()) return 0;
  std::string cond = " where cID in (";
  for (int id : ids) cond += std::to_string(id) + ",";
  // Each id is written with a comma after it, and the closing -1 takes up the last comma: ids 5
  // and 9 give " where cID in (5,9,-1)". A row with id -1 would match as well.
  cond += "-1)";
  dao::CSqlSession s(kInventoryDB);
  uint32_t rc = GetFiberInfoByCondition(cond, out, s);
  if (rc != 0)
    VUDO_util::TETrace("in TNFiberDBAccess::GetFiberByID call GetFiberInfoByCondition failed error=%d",
                       static_cast<int>(rc));
  return rc;
}

uint32_t TNFiberDBAccess::GetFiberByIDs(const std::vector<int>& ids, std::list<TELinkweave>& out) {
  // Cleared here so that the output is empty for an empty set of ids too, whatever the overload
  // called next does with it.
  out.clear();
  return GetFiberByID(ids, out);
}

// The same read in a session of its own.
uint32_t TNFiberDBAccess::ExcuteSQLQuerySubSlotName(const std::string& condition, std::list<TELinkweave>& out) {
  dao::CSqlSession s(kInventoryDB);
  return ExcuteSQLQuerySubSlotName(s, condition, out);
}

// Reads the sub-slot names that the ordinary fibre rows lack. Each appended record has only its
// fibre id and the two sub-slot names filled in, so it serves for merging into complete records by
// id and must not be written back with ModifyFiber.
uint32_t TNFiberDBAccess::ExcuteSQLQuerySubSlotName(dao::CSqlSession& s, const std::string& condition,
                                                    std::list<TELinkweave>& out) {
  try {
    dao::CCursorTable cursor;
    if (!condition.empty())
      fiberdb::RunJoined(s, "TNFiberDBAccessDAO::ExcuteSQLQuerySubSlotName__ExecSql__branch_1",
                         Params().Set("condition", dao::Del_where_FromHead(condition)), cursor);
    else
      impl_dao::CSqlSession_Impl::Select(s, "TNFiberDBAccessDAO::ExcuteSQLQuerySubSlotName__ExecSql__branch_0",
                                         dao::no_param, cursor);
    if (Plinth::GetDBErrCode(cursor, "ExcuteSQLQuerySubSlotName__ExecSql") != 0) return FIBER_ERR_DB;
    while (cursor.FetchNextRow()) {
      out.emplace_back();
      cursor >> out.back().m_iFiberID >> out.back().m_strSrcSubSlotName >> out.back().m_strSnkSubSlotName;
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

// Builds a sorted and filtered query for fibre ids and runs it through GetFiberIDBySQL, which
// appends the ids in the order of the rows. A sort attribute found in the map brings its own
// columns and sort keys, and `ascending` is then not consulted; it counts only for the fallback
// order.
uint32_t TNFiberDBAccess::GetAllFiberIDByFilter(dao::CSqlSession& session, std::vector<int>& ids, int sortAttribute,
                                                bool ascending, const std::map<int, FiberSqlColumnList>& columns,
                                                const std::string& condition) {
  std::string field, order;
  auto it = columns.find(sortAttribute);
  if (it != columns.end()) {
    field = JoinColumnList(it->second.m_columns);
    order = BuildOrderByList(it->second.m_sortKeys);
  } else {
    // An unknown sort attribute is no error: the ids come back ordered by build time in the
    // direction asked for.
    FiberSqlColumnList byTime;
    byTime.AddColumn("cBuildtime", ascending);
    order = BuildOrderByList(byTime.m_sortKeys);
  }
  // With the fallback order no column was joined, so the constant 0 keeps the field list from
  // being empty.
  field += " 0 ";
  std::string table = kFiberTable;
  dao::CorrectGrammar_ForTableName(table);
  std::string sql;
  {
    // This session serves the assembling of the text only and ends with the block; the query
    // itself runs on the caller's session. An empty condition becomes " 1 = 1 ", so the filter's
    // place in the statement is filled in either case.
    dao::CSqlSession s(kInventoryDB);
    impl_dao::CSqlSession_Impl::JoinAnySql_Impl(
        s, "TNFiberDBAccessDAO::GetAllFiberIDByCondition__JoinSql",
        Params()
            .Set("strField", field)
            .Set("strSqlOrder", order)
            .Set("strTblName", table)
            .Set("strFilter", condition.empty() ? std::string(" 1 = 1 ") : dao::Del_where_FromHead(condition))
            .Get(),
        sql);
  }
  uint32_t rc = GetFiberIDBySQL(session, sql, ids);
  if (rc != 0) VUDO_util::TETrace("GetAllFiberID filter failed.%d,sql:%s", static_cast<int>(rc), sql.c_str());
  return rc;
}

// ---- id-to-name rows --------------------------------------------------------------

dao::CExecStatus TNFiberDBAccessDAO::CreateIDName(dao::CSqlSession& session, const ID2NameIndex& index,
                                                  dao::CExecResult& cursor) {
  // Picks how a row is looked up: a port with a CLI name by one statement, everything else by the
  // other. MeetsRow repeats this choice in memory for the list form, so the two have to change
  // together.
  const char* name = index.m_portID >= 0 && !index.m_cliName.empty()
                         ? "TNFiberDBAccessDAO::CreateIDName__WrapSql__branch_1"
                         : "TNFiberDBAccessDAO::CreateIDName__WrapSql__branch_0";
  return impl_dao::CSqlSession_Impl::Select(session, name, index, cursor);
}

namespace {

// Writers of id-to-name rows in this process take the turns of the NEs (the
// ONEs, for rows of no NE) whose rows they read and write, so that what a
// writer read of them stays true until it writes. Rows of two NEs never
// meet, so writers of different NEs go on together. The turns are striped,
// taken in ascending order and recursive (the writer of a fibre's names
// holds all their turns and writes the names one by one).
class IDNamesTurn {
 public:
  // For a list of names the set sorts the stripes and drops doubles before any is locked. Two
  // writers with stripes {3, 9} and {9, 3} therefore both start with 3, and neither can hold one
  // stripe while waiting for the other in a circle.
  explicit IDNamesTurn(const std::list<ID2NameIndex>& names) {
    std::set<size_t> stripes;
    for (const ID2NameIndex& i : names) stripes.insert(StripeOf(i));
    for (size_t at : stripes) {
      Stripe(at).lock();
      m_held.push_back(at);
    }
  }
  explicit IDNamesTurn(const ID2NameIndex& name) : m_held{StripeOf(name)} { Stripe(m_held.front()).lock(); }
  // Unlocks in reverse order. The locks belong to the thread that took them, so a turn must end on
  // the thread on which it began.
  ~IDNamesTurn() {
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) Stripe(*it).unlock();
  }
  IDNamesTurn(const IDNamesTurn&) = delete;
  IDNamesTurn& operator=(const IDNamesTurn&) = delete;

 private:
  // Two NEs on the same stripe only wait for each other, which is harmless: NE 6 and NE 70 share
  // stripe 6, as 70 % 64 = 6. A row with NE id -1 goes by its ONE, so ONE 130 takes stripe 2.
  static constexpr size_t kStripes = 64;
  static size_t StripeOf(const ID2NameIndex& i) {
    return static_cast<size_t>(static_cast<uint64_t>(i.m_neID != -1 ? i.m_neID : i.m_oneID) % kStripes);
  }
  // The mutexes are a local static, so one set serves all turns in the process. They do not hold
  // back writers in other processes.
  static std::recursive_mutex& Stripe(size_t at) {
    static std::recursive_mutex stripes[kStripes];
    return stripes[at];
  }
  std::vector<size_t> m_held;
};

}  // namespace

// Makes sure the object has a row with this name: an existing row is renamed by CheckIDExists, a
// missing one is inserted. An empty name is a success that changes nothing, so a known name is not
// overwritten with a blank.
uint32_t TNFiberDBAccess::CreateIDName(const ID2NameIndex& index, const std::string& name) {
  if (name.empty()) return 0;
  // Taken before the look-up and held until the insert is done. Otherwise two threads could both
  // find no row for the same port and both insert one.
  const IDNamesTurn turn(index);
  dao::CSqlSession s(kInventoryDB);
  bool found = false;
  uint32_t rc = CheckIDExists(s, index, name, found);
  if (rc != 0) return rc;
  if (found) return 0;
  // Reached only when a row is missing. A rename has by now been done inside CheckIDExists, so an
  // exiting process may still rename a row but does not add one.
  if (ZetoIsExit()) {
    FiberTrace(1, "ZetoIsExit!!!");
    return FIBER_ERR_DB;
  }
  return InsertIDName(s, index, name);
}

// More than a check: rows of this object with another name are renamed on the way. The flag is set
// before the rename, so it can be true together with FIBER_ERR_DB; the return code has to be
// looked at first.
uint32_t TNFiberDBAccess::CheckIDExists(dao::CSqlSession& session, const ID2NameIndex& index, const std::string& name,
                                        bool& found) {
  try {
    dao::CCursorTable cursor;
    TNFiberDBAccessDAO::CreateIDName(session, index, cursor);
    if (Plinth::GetDBErrCode(cursor, "TNFiberDBAccess::CreateIDName") != 0) {
      FiberTrace(1, "Failed to query TBL_FIBER_ID2NAMES connection when CheckIDExists!");
      return FIBER_ERR_DB;
    }
    while (cursor.FetchNextRow()) {
      std::string stored, cli;
      cursor >> stored >> cli;
      // Trimmed before the comparisons, since a stored value padded with blanks would otherwise
      // count as another CLI name or as a name that needs a rename.
      VUDO_util::Trim(stored);
      VUDO_util::Trim(cli);
      // Rows of a port are told apart by CLI name as well, so a row of the same ids with another
      // CLI name is passed over and does not count as found. For a board, an NE or a ONE the port
      // id is -1 and the CLI name plays no part.
      if (index.m_portID >= 0 && cli != index.m_cliName) continue;
      found = true;
      // The first row that already has the name ends the search with success; rows after it are
      // not looked at. WriteIDNames stops at the same point.
      if (!stored.empty() && stored == name) return 0;
      // The statement runs with its values bound; the expanded text serves
      // the trace only.
      const dao::CParamSet params = IndexParams(index, "strUpdateName", name);
      std::string sql;
      impl_dao::CSqlSession_Impl::JoinAnySql_Impl(session, "TNFiberDBAccessDAO::CreateIDName__JoinSql", params, sql);
      // A second cursor for the rename, because the first is still being read by the loop.
      dao::CCursorTable second;
      const dao::CExecStatus st = impl_dao::CSqlSession_Impl::RunNamed(
          session, impl_dao::OP_ANY, "TNFiberDBAccessDAO::CreateIDName__JoinSql", params, &second);
      if (Plinth::GetDBErrCode(st, sql.c_str()) != 0) {
        FiberTrace(1, "Failed to insert TBL_FIBER_ID2NAMES! sql:%s", sql.c_str());
        return FIBER_ERR_DB;
      }
    }
    return 0;
  } catch (...) {
    FiberTrace(1, "Failed to insert TBL_FIBER_ID2NAMES, catch exceptions!");
    return FIBER_ERR_DB;
  }
}

// Adds the row without looking for an existing one. The caller must know that it is missing and
// hold the turn of the row's NE or ONE, as both forms of CreateIDName do; calling it alone can
// leave two rows for one object.
uint32_t TNFiberDBAccess::InsertIDName(dao::CSqlSession& session, const ID2NameIndex& index, const std::string& name) {
  try {
    // The statement runs with its values bound; the expanded text serves the
    // trace only.
    const dao::CParamSet params = IndexParams(index, "name", name);
    std::string sql;
    impl_dao::CSqlSession_Impl::JoinAnySql_Impl(session, "TNFiberDBAccessDAO::CreateIDName__JoinSql_2", params, sql);
    dao::CCursorTable cursor;
    const dao::CExecStatus st = impl_dao::CSqlSession_Impl::RunNamed(
        session, impl_dao::OP_ANY, "TNFiberDBAccessDAO::CreateIDName__JoinSql_2", params, &cursor);
    if (Plinth::GetDBErrCode(st, sql.c_str()) != 0) {
      FiberTrace(1, "Failed to insert TBL_FIBER_ID2NAMES! sql:%s", sql.c_str());
      return FIBER_ERR_DB;
    }
    return 0;
  } catch (...) {
    FiberTrace(1, "Failed to insert TBL_FIBER_ID2NAMES, catch exceptions!");
    return FIBER_ERR_DB;
  }
}

// Updates only: no row is inserted here, unlike CreateIDName. An empty name is written as given,
// and a failed connection check answers its own code and not FIBER_ERR_DB.
uint32_t TNFiberDBAccess::ModifyIDName(const ID2NameIndex& index, const std::string& name) {
  try {
    uint32_t rc = CheckConnection("Failed to check the Database connection when ModifyIDName!", 3);
    if (rc != 0) return rc;
    dao::CSqlSession s(kInventoryDB);
    dao::CExecStatus st = impl_dao::CSqlSession_Impl::RunNamed(
        s, impl_dao::OP_UPDATE, "TNFiberDBAccessDAO::ModifyIDName__ExecSql", IndexParams(index, "name", name), nullptr);
    return Plinth::GetDBErrCode(st, "ModifyIDName__ExecSql") != 0 ? FIBER_ERR_DB : 0;
  } catch (...) {
    VUDO_util::TETrace("Failed to update TBL_FIBER_ID2NAMES, catch exceptions!");
    return FIBER_ERR_DB;
  }
}

uint32_t TNFiberDBAccess::ModifyNeName(int neId, const std::string& name) {
  // No text for an empty name is given, so an empty name is written to both ends like any other.
  return RenameEnds("Failed to check the Database connection when ModifyNeName!", nullptr, "NE",
                    "Failed to update tbl_Fiber, catch exceptions!", name,
                    [&] { return Params().Set("neID", neId).Set("name", name).Get(); });
}

uint32_t TNFiberDBAccess::ModifyONEName(int oneId, const std::string& name) {
  // The ONE id is bound under the parameter name "neID", the same as in ModifyNeName; renaming it
  // here alone would leave the ONE statements without their value. An empty name is written too.
  return RenameEnds("Failed to check the Database connection when ModifyONEName!", nullptr, "ONE",
                    "Failed to update ModifyONEName, catch exceptions!", name,
                    [&] { return Params().Set("neID", oneId).Set("name", name).Get(); });
}

uint32_t TNFiberDBAccess::ModifyPortName(const ID2NameIndex& port, const std::string& name) {
  // An empty name is traced and answered with 0, leaving the stored port names as they are. The
  // port is picked out by the bound index fields; the new name is bound as "name" and not taken
  // from the index.
  return RenameEnds("Failed to check the Database connection when ModifyPortName!", "[ModifyPortName] name is empty !",
                    "Port", "Failed to update tbl_Link and tFiber, catch exceptions!", name,
                    [&] { return IndexParams(port, "name", name); });
}

uint32_t TNFiberDBAccess::ModifyCpName(const ID2NameIndex& board, const std::string& name) {
  // The same course as for a port, with the kind "Slot": a board's name is kept in the slot-name
  // columns of both ends.
  return RenameEnds("Failed to check the Database connection when ModifyCpName!", "[ModifyCpName] name is empty !",
                    "Slot", "Failed to update ModifyCpName, catch exceptions!", name,
                    [&] { return IndexParams(board, "name", name); });
}

void TNFiberDBAccessDAO::ModifyFiberNames(dao::CSqlSession& session) {
  // Every update runs; a failing one does not stop the others.
  for (const char* name :
       {"TNFiberDBAccessDAO::ModifyFiberAONEName__WrapSql", "TNFiberDBAccessDAO::ModifyFiberANEName__WrapSql",
        "TNFiberDBAccessDAO::ModifyFiberASlotName__WrapSql", "TNFiberDBAccessDAO::ModifyFiberAPortName__WrapSql",
        "TNFiberDBAccessDAO::ModifyFiberZONEName__WrapSql", "TNFiberDBAccessDAO::ModifyFiberZNEName__WrapSql",
        "TNFiberDBAccessDAO::ModifyFiberZSlotName__WrapSql", "TNFiberDBAccessDAO::ModifyFiberZPortName__WrapSql"}) {
    // best effort: a failing update neither stops the others nor changes the call's answer.
    impl_dao::CSqlSession_Impl::Update(session, name, dao::no_param);
  }
}

// Counts the rows that use the address on a port other than the given one. The return value is 0
// whatever happens to the query; the caller must check the cursor for an error and then read the
// count from it.
uint32_t TNFiberDBAccessDAO::CheckIpUseStatus__ExecSql(dao::CExecResult& cursor, uint32_t ipAddress,
                                                       const std::string& portFdn) {
  const std::string table = Plinth::CombineDbNameObject("MCDB", "nw_usedIPInfo");
  // The FDN goes into the text between quotes, so it is escaped: a quote inside it would otherwise
  // end the literal early. The parameter set below carries the plain value.
  std::string text = "select count(*) from " + table + " where ip = " + std::to_string(ipAddress) +
                     " and portfdn <> '" + ns_satchel::EscapeSqlChar(portFdn) + "'";
  CDAFuncTraceGuard guard(__FILE__, __LINE__, "TNFiberDBAccessDAO::CheckIpUseStatus__ExecSql");
  guard.TraceSql(text, __LINE__);
  dao::CSqlSession s(kInventoryDB);
  fiberdb::RunExec(s, impl_dao::OP_SELECT, "TNFiberDBAccessDAO::CheckIpUseStatus__ExecSql",
                   Params().Set("ipAddress", ipAddress).Set("strPortFdn", portFdn), text, cursor);
  return 0;
}

// ---- id-to-name rows of a new fibre -------------------------------------------------

void BuildFiberID2Names(const TELinkweave& f, std::list<ID2NameIndex>& out) {
  // Lists the objects a fibre touches, source before sink at each level: ONEs, NEs, boards, ports.
  // An id that does not apply to a level is -1. A fibre with source ONE 0 and sink ONE 7 gives
  // seven rows, as only a ONE id other than 0 gets one. Empty names are listed too; the writers
  // skip them.
  out.clear();
  auto add = [&out](int64_t one, int64_t ne, int64_t shelf, int64_t slot, int64_t subSlot, int64_t port,
                    const std::string& cli, const std::string& name) {
    ID2NameIndex i;
    i.m_oneID = one;
    i.m_neID = ne;
    i.m_shelfID = shelf;
    i.m_slotID = slot;
    i.m_subSlotID = subSlot;
    i.m_portID = port;
    i.m_cliName = cli;
    i.m_name = name;
    out.push_back(i);
  };
  if (f.m_llSrcOneID != 0) add(f.m_llSrcOneID, -1, -1, -1, -1, -1, "", f.m_strSrcOneName);
  if (f.m_llSnkOneID != 0) add(f.m_llSnkOneID, -1, -1, -1, -1, -1, "", f.m_strSnkOneName);
  add(-1, f.m_llSrcNeID, -1, -1, -1, -1, "", f.m_strSrcNeName);
  add(-1, f.m_llSnkNeID, -1, -1, -1, -1, "", f.m_strSnkNeName);
  // A board's row has the shelf and slot but leaves sub-slot and port at -1, so ports on different
  // sub-slots of one slot share the same board row.
  add(-1, f.m_llSrcNeID, f.m_iSrcShelfID, f.m_llSrcSlotID, -1, -1, "", f.m_strSrcSlotName);
  add(-1, f.m_llSnkNeID, f.m_iSnkShelfID, f.m_llSnkSlotID, -1, -1, "", f.m_strSnkSlotName);
  // Only the port rows carry a CLI name, which together with the ids tells one port row from
  // another.
  add(-1, f.m_llSrcNeID, f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID, f.m_llSrcPortID, f.m_strSrcCliName,
      f.m_strSrcPortName);
  add(-1, f.m_llSnkNeID, f.m_iSnkShelfID, f.m_llSnkSlotID, f.m_iSnkSubSlotID, f.m_llSnkPortID, f.m_strSnkCliName,
      f.m_strSnkPortName);
}

namespace {

// A stored id-to-name row (names and CLI names trimmed).
struct StoredIDName {
  // Only the ids and the CLI name are read into the index; the stored name goes to m_name below,
  // so the index's own m_name is not filled from the row.
  ID2NameIndex m_index;
  std::string m_name;
};

// The rows of the NEs, boards and ports of the names and of their ONEs: the
// NEs' own and board rows, their port rows with ids from the names' lowest
// to their highest port (one range of the NE and port index, whatever the
// table's statistics say; rows in the range but not named are not met), and
// the ONEs' rows.
uint32_t ReadIDNames(dao::CSqlSession& session, const std::list<ID2NameIndex>& names, std::vector<StoredIDName>& rows) {
  // Sets drop the repeated ids, as one NE appears in its own, its board and its port rows, and
  // their order gives the lowest and highest port directly.
  std::set<int64_t> nes, ports, ones;
  for (const ID2NameIndex& i : names) {
    if (i.m_neID == -1) {
      ones.insert(i.m_oneID);
      continue;
    }
    nes.insert(i.m_neID);
    if (i.m_portID != -1) ports.insert(i.m_portID);
  }
  // No port named: an empty range.
  const int64_t firstPort = ports.empty() ? 0 : *ports.begin();
  const int64_t lastPort = ports.empty() ? -1 : *ports.rbegin();
  try {
    dao::CCursorTable cursor;
    impl_dao::CSqlSession_Impl::Select(session, "TNFiberDBAccessDAO::GetIDNamesOfResources",
                                       Params()
                                           .SetList("neIDs", nes)
                                           .Set("firstPortID", firstPort)
                                           .Set("lastPortID", lastPort)
                                           .SetList("oneIDs", ones)
                                           .Get(),
                                       cursor);
    if (Plinth::GetDBErrCode(cursor, "TNFiberDBAccessDAO::GetIDNamesOfResources") != 0) return FIBER_ERR_DB;
    while (cursor.FetchNextRow()) {
      StoredIDName r;
      ID2NameIndex& i = r.m_index;
      cursor >> i.m_oneID >> i.m_neID >> i.m_shelfID >> i.m_slotID >> i.m_subSlotID >> i.m_portID >> i.m_cliName >>
          r.m_name;
      VUDO_util::Trim(i.m_cliName);
      VUDO_util::Trim(r.m_name);
      rows.push_back(std::move(r));
    }
    return 0;
  } catch (...) {
    FiberTrace(1, "Failed to query TBL_FIBER_ID2NAMES, catch exceptions!");
    return FIBER_ERR_DB;
  }
}

using IDsBelowOne = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t>;
// The key shared by names and stored rows in WriteIDNames. The ONE id is left out because a port
// with a CLI name is matched whatever ONE its row carries; MeetsRow compares the ONE where it
// matters.
IDsBelowOne BelowOne(const ID2NameIndex& i) {
  return IDsBelowOne(i.m_neID, i.m_shelfID, i.m_slotID, i.m_subSlotID, i.m_portID);
}

// Whether a stored row is one the single-name check of the name finds: a
// port with a CLI name by its five ids below the ONE, anything else by all
// six; a port's row by its CLI name too.
bool MeetsRow(const ID2NameIndex& name, const StoredIDName& row) {
  // Examples: port 4 with CLI name "x" meets a row with the same five ids and "x" under any ONE.
  // Port 4 without a CLI name needs the same ONE and a row whose CLI name is empty. A board, with
  // port -1, needs all six ids, and its CLI name is not compared.
  const ID2NameIndex& r = row.m_index;
  if (r.m_neID != name.m_neID || r.m_shelfID != name.m_shelfID || r.m_slotID != name.m_slotID ||
      r.m_subSlotID != name.m_subSlotID || r.m_portID != name.m_portID)
    return false;
  const bool byCli = name.m_portID >= 0 && !name.m_cliName.empty();
  if (!byCli && r.m_oneID != name.m_oneID) return false;
  return name.m_portID < 0 || r.m_cliName == name.m_cliName;
}

// Uses the same statement as the rename in CheckIDExists, but runs its expanded text: the index
// fields pick the row and m_name is the new name. It opens no transaction; WriteIDNames calls it
// inside one.
uint32_t RenameIDName(dao::CSqlSession& session, const ID2NameIndex& name) {
  std::string sql;
  impl_dao::CSqlSession_Impl::JoinAnySql_Impl(session, "TNFiberDBAccessDAO::CreateIDName__JoinSql",
                                              IndexParams(name, "strUpdateName", name.m_name), sql);
  dao::CCursorTable result;
  const dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(
      session, dao::AutoAssembleSqlID(__FILE__, "ModifyIDName", __LINE__), dao::SQL_TYPE_ANY, sql, dao::no_param,
      result);
  if (Plinth::GetDBErrCode(st, sql.c_str()) != 0) {
    FiberTrace(1, "Failed to update TBL_FIBER_ID2NAMES! sql:%s", sql.c_str());
    return FIBER_ERR_DB;
  }
  return 0;
}

// The rows in one list-bound run of the single-row insert.
uint32_t InsertIDNames(dao::CSqlSession& session, const std::list<ID2NameIndex>& names) {
  if (names.empty()) return 0;
  // A single row goes through the plain insert, which binds single values instead of lists.
  if (names.size() == 1) return TNFiberDBAccess::InsertIDName(session, names.front(), names.front().m_name);
  // One list for each column: element n of all eight lists makes row n. Each name must therefore
  // add exactly one element to every list, or the values shift between rows.
  std::vector<int64_t> one, ne, shelf, slot, subSlot, port;
  std::vector<std::string> cli, name;
  for (const ID2NameIndex& i : names) {
    one.push_back(i.m_oneID);
    ne.push_back(i.m_neID);
    shelf.push_back(i.m_shelfID);
    slot.push_back(i.m_slotID);
    subSlot.push_back(i.m_subSlotID);
    port.push_back(i.m_portID);
    cli.push_back(i.m_cliName);
    name.push_back(i.m_name);
  }
  try {
    Params p;
    p.SetList("index.m_oneID", one)
        .SetList("index.m_neID", ne)
        .SetList("index.m_shelfID", shelf)
        .SetList("index.m_slotID", slot)
        .SetList("index.m_subSlotID", subSlot)
        .SetList("index.m_portID", port)
        .SetList("index.m_cliName", cli)
        .SetList("name", name);
    dao::CExecStatus st = impl_dao::CSqlSession_Impl::RunNamed(
        session, impl_dao::OP_INSERT, "TNFiberDBAccessDAO::CreateIDName__JoinSql_2", p, nullptr);
    if (Plinth::GetDBErrCode(st, "TNFiberDBAccessDAO::CreateIDName__JoinSql_2") != 0) {
      FiberTrace(1, "Failed to insert %u TBL_FIBER_ID2NAMES rows!", static_cast<unsigned>(names.size()));
      return FIBER_ERR_DB;
    }
    return 0;
  } catch (...) {
    FiberTrace(1, "Failed to insert TBL_FIBER_ID2NAMES, catch exceptions!");
    return FIBER_ERR_DB;
  }
}

// Where each object's name stands in a list of final names.
using FinalIDNameAt = std::map<std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, std::string>,
                               std::list<ID2NameIndex>::iterator>;

// Each object once with its last non-empty name in the list, which is what
// writing them one after the other leaves.
void AddFinalIDNames(const std::list<ID2NameIndex>& from, std::list<ID2NameIndex>& names, FinalIDNameAt& at) {
  // The names A "a", B "b", A "c", A "" leave A "c" and B "b": the object keeps the place of its
  // first name, takes the later one, and the empty one is passed over. The map holds list
  // iterators, which stay valid while the list grows; a vector would not allow this.
  for (const ID2NameIndex& i : from) {
    if (i.m_name.empty()) continue;
    const auto key =
        std::make_tuple(i.m_oneID, i.m_neID, i.m_shelfID, i.m_slotID, i.m_subSlotID, i.m_portID, i.m_cliName);
    auto it = at.find(key);
    if (it != at.end())
      it->second->m_name = i.m_name;
    else
      at.emplace(key, names.insert(names.end(), i));
  }
}

// One read of the rows the names (each object once) may meet (before any
// write: the caller's writers' turn keeps it true, and the database's writer
// lock is not held for it), then the renames of the rows that carry another
// name and the missing rows in one list-bound insert, in one transaction;
// missing rows alone go in that insert, which stands by itself. A failure
// writes nothing. 0, or FIBER_ERR_DB.
uint32_t WriteIDNames(const std::list<ID2NameIndex>& names) {
  dao::CSqlSession s(kInventoryDB);
  // The map below points into this vector, so it must not grow or shrink once the map is filled.
  std::vector<StoredIDName> rows;
  if (ReadIDNames(s, names, rows) != 0) return FIBER_ERR_DB;
  // The rows by their five ids below the ONE (which a row must share with
  // a name to meet it), each id's rows in the order read.
  std::multimap<IDsBelowOne, const StoredIDName*> byIds;
  for (const StoredIDName& r : rows) byIds.emplace(BelowOne(r.m_index), &r);
  std::list<ID2NameIndex> missing, renamed;
  for (const ID2NameIndex& n : names) {
    bool found = false, rename = false;
    const auto same = byIds.equal_range(BelowOne(n));
    for (auto at = same.first; at != same.second; ++at) {
      const StoredIDName& r = *at->second;
      if (!MeetsRow(n, r)) continue;
      found = true;
      // A row that already has the name ends the search, as in CheckIDExists. With stored rows
      // "old" then "new" and the name "new", the rename is still due; with "new" first, nothing is
      // written.
      if (r.m_name == n.m_name) break;
      rename = true;
    }
    if (!found)
      missing.push_back(n);
    else if (rename)
      renamed.push_back(n);
  }
  // Without renames there is a single statement at most, so no transaction is opened; with nothing
  // missing either, the insert returns 0 without touching the database.
  if (renamed.empty()) return InsertIDNames(s, missing);
  if (!s.BeginTransaction().IsOK()) return FIBER_ERR_DB;
  bool ok = true;
  // The first failing rename ends the loop, and the insert is then skipped, so the code goes
  // straight on to the rollback.
  for (auto it = renamed.begin(); ok && it != renamed.end(); ++it) ok = RenameIDName(s, *it) == 0;
  ok = ok && InsertIDNames(s, missing) == 0;
  if (ok && s.Commit().IsOK()) return 0;
  // A failed commit may already have ended the transaction, so the rollback is made only while one
  // is still open.
  if (s.InTransaction()) s.Rollback();
  return FIBER_ERR_DB;
}

}  // namespace

uint32_t TNFiberDBAccess::CreateIDName(const std::list<ID2NameIndex>& list) {
  // Doubles are removed first, since WriteIDNames compares with rows read once before any write:
  // the same missing object listed twice would be inserted twice.
  std::list<ID2NameIndex> names;
  FinalIDNameAt at;
  AddFinalIDNames(list, names, at);
  if (names.empty()) return 0;
  // The list form refuses as a whole when the process is exiting, renames included, while the
  // single form can still rename an existing row.
  if (ZetoIsExit()) {
    FiberTrace(1, "ZetoIsExit!!!");
    return FIBER_ERR_DB;
  }
  // Covers the NEs and ONEs of the names that are left, and is held over the read and the writes,
  // so the rows found missing are still missing at the insert.
  const IDNamesTurn turn(names);
  return WriteIDNames(names);
}

// Writes the names of a fibre's ends one by one, each with its own outcome: a failure is traced
// and the rest still run, so some names may be stored when an error is returned. The list form of
// CreateIDName is the one that writes all or nothing.
uint32_t CreateFiberIDNames(const TELinkweave& fiber) {
  std::list<ID2NameIndex> names;
  BuildFiberID2Names(fiber, names);
  if (names.empty()) return 0;
  // All turns are taken up front in ascending order, and CreateIDName then takes each name's turn
  // again on the same thread. Taking them only one at a time would let another writer change a
  // shared NE's rows between two names of this fibre.
  const IDNamesTurn turn(names);
  uint32_t first = 0;  // the first failure's code: a later success does not hide it
  for (const ID2NameIndex& i : names) {
    const uint32_t rc = TNFiberDBAccess::CreateIDName(i, i.m_name);
    if (rc != 0) VUDO_util::TETrace("Failed to CreateIDName = %d", static_cast<int>(rc));
    if (first == 0) first = rc;
  }
  return first;
}
