// The SQL text of the fibre filter: the condition of the filtered id query,
// its end terms, board-name term and sort columns, the where clause of the
// query by port lists and the removal of a leading keyword.

#include "FiberFilterSql.h"

#include <memory>

#include "AsnFiberRecord.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberLookups.h"
#include "Fiber_TypeMapping.h"
#include "InvUtil.h"
#include "SatchelUtil.h"
#include "StringUtils.h"
#include "VUDOText.h"

namespace {

std::vector<int> ToVector(const std::list<int>& ids) { return std::vector<int>(ids.begin(), ids.end()); }

// The terms of one port-list element: "(" before the first term unless it
// is the ONE term, which opens with its own parenthesis.
std::string PortListGroups(const asnfiber::AsnFiberSrcSnkNEInfoList& list, const char* one, const char* ne,
                           const char* slot, const char* port) {
  std::string text;
  for (AsnListNode* n = list.FirstNode(); n != nullptr; n = n->next) {
    auto* e = static_cast<const asnfiber::AsnFiberPortInfo*>(n->data);
    if (e == nullptr) continue;
    std::vector<std::string> terms;
    bool oneFirst = false;
    if (e->oneID.Value() != 0) {
      terms.push_back(one + std::to_string(e->oneID.Value()));
      oneFirst = true;
    }
    if (e->neId.Value() != 0) terms.push_back(ne + std::to_string(e->neId.Value()));
    if (e->slotId.Value() != 0) terms.push_back(slot + std::to_string(e->slotId.Value()));
    if (e->portId.Value() != 0) terms.push_back(port + std::to_string(e->portId.Value()));
    if (terms.empty()) continue;
    if (!text.empty()) text += " or ";
    for (size_t i = 0; i < terms.size(); ++i) {
      if (i == 0)
        text += oneFirst ? terms[i] : "(" + terms[i];
      else
        text += " and " + terms[i];
    }
    text += " )";
  }
  return text;
}

// The order expression of the speed column: numeric texts by their value,
// others 0. PostgreSQL adds no number to a text, so it casts what reads as
// a number.
std::string SpeedOrderExpression() {
  if (dao::GetDBServerType_OnlyForFrame() == dao::DB_SERVER_POSTGRESQL)
    return "case when cSpeed ~ '^ *[0-9]+([.][0-9]*)? *$' then cast(cSpeed as numeric) else 0 end";
  return "case when cSpeed <> '' then (cSpeed + 0.0) else 0 end";
}

}  // namespace

void SelectFiberEndCond(const FiberFilterCondition& cond, int kind, FiberEndCond& out) {
  switch (kind) {
    case 0:
      out.m_lstNeID = cond.m_lstSrcNeID;
      out.m_portIndex = cond.m_srcPortIndex;
      out.m_strPrefix = "cA";
      break;
    case 1:
      out.m_lstNeID = cond.m_lstSnkNeID;
      out.m_portIndex = cond.m_snkPortIndex;
      out.m_strPrefix = "cZ";
      break;
    case 2:
    case 3:
      out.m_lstNeID = cond.m_lstPassNeID;
      out.m_portIndex = cond.m_passPortIndex;
      out.m_strPrefix = kind == 2 ? "cA" : "cZ";
      break;
    default:
      break;
  }
}

std::string BuildPortCondition(const std::string& idFilter, const FiberEndCond& end) {
  if (idFilter.empty()) return std::string();
  const std::string& p = end.m_strPrefix;
  std::string text = p + "NE " + idFilter;
  const ns_utilmib::TNCPPortIndex& port = end.m_portIndex;
  if (port.m_ulPortID == FIBER_FILTER_ANY_PORT) return text;
  if (!port.m_strCliName.empty() && !IsTransNe(port.m_ulNeID))
    return text + " and " + p + "CliName ='" + ns_satchel::EscapeSqlChar(port.m_strCliName) + "'";
  text += " and " + p + "Shelf =" + std::to_string(port.m_iShelfID);
  text += " and " + p + "Slot =" + std::to_string(static_cast<long>(port.m_ulSlotID));
  text += " and " + p + "SubSlot =" + std::to_string(port.m_iSubSlotID);
  text += " and " + p + "Port =" + std::to_string(static_cast<long>(port.m_ulPortID));
  return text;
}

// The end names are the table's columns cAONEName, cANEName, cASlotName,
// cAPortName and cZ... of the sink end; the sort columns are named
// srcNeName, srcSlotName, ... in the select list.
void VUDO_fiber::BuildSlotNameFilterSql(std::string& s, const FiberFilterCondition& cond) {
  if (cond.m_strCPName.empty()) return;
  if (!s.empty()) s += " and ";
  const std::string n = ns_satchel::EscapeSqlChar(cond.m_strCPName);
  // The LIKE pattern escapes the literal once: quotes doubled, '%', '_' and
  // the backslash behind a backslash.
  const std::string l = UMINV_util::TransSQLLikeSpecChar(cond.m_strCPName);
  if (cond.m_bFullMatch && cond.m_bCaseSensitive)
    s += " (cASlotName='" + n + "' or" + " cZSlotName='" + n + "')";
  else if (cond.m_bFullMatch)
    s += " (UPPER(cASlotName)=UPPER('" + n + "') or UPPER(cZSlotName)=UPPER('" + n + "'))";
  else if (cond.m_bCaseSensitive)
    s += " (cASlotName like '%" + l + "%'  escape '\\' or cZSlotName like '%" + l + "%'  escape '\\')";
  else
    s += " (UPPER(cASlotName) like UPPER('%" + l + "%') escape '\\'or UPPER(cZSlotName) like UPPER('%" + l +
         "%') escape '\\')";
}

void VUDO_fiber::GetFiberEndColumnExpr(const FiberFilterCondition& cond, std::map<int, FiberSqlColumnList>& columns) {
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  if (conf == nullptr) return;
  const bool a = cond.m_bAscend;
  const std::string a1 = "upper(case cAONE when 0 then cANEName else cAONEName end) srcNeName ";
  const std::string z1 = "upper(case cZONE when 0 then cZNEName else cZONEName end) dstNeName";
  const std::string a2 = conf->m_bSortPortByOne ? a1 : "upper(cANEName) srcNeName ";
  const std::string z2 = conf->m_bSortPortByOne ? z1 : "upper(cZNEName) dstNeName ";
  FiberSqlColumnList& c3 = columns[3];
  c3.m_columns = {a1};
  c3.AddColumn("srcNeName", a);
  FiberSqlColumnList& c4 = columns[4];
  c4.m_columns = {a2, "upper(cASlotName) srcSlotName ", "upper(cAPortName) srcPortName "};
  c4.AddColumn("srcNeName", a).AddColumn("cAShelf", a).AddColumn("srcSlotName", a).AddColumn("srcPortName", a);
  FiberSqlColumnList& c5 = columns[5];
  c5.m_columns = {z1};
  c5.AddColumn("dstNeName", a);
  FiberSqlColumnList& c6 = columns[6];
  c6.m_columns = {z2, "upper(cZSlotName) dstSlotName ", "upper(cZPortName) dstPortName "};
  c6.AddColumn("dstNeName", a).AddColumn("cZShelf", a).AddColumn("dstSlotName", a).AddColumn("dstPortName", a);
}

void VUDO_fiber::GetFiberFilterColumnExpr(const FiberFilterCondition& cond,
                                          std::map<int, FiberSqlColumnList>& columns) {
  GetFiberEndColumnExpr(cond, columns);
  const bool a = cond.m_bAscend;
  columns[2].AddColumn("upper(cName)", a);
  columns[7].AddColumn("cLevel", a);
  columns[8].AddColumn("cDirection", a).AddColumn("cType", !a);
  columns[9].AddColumn("cLength", a);
  columns[10].AddColumn("cWane", a);
  columns[11].AddColumn("cType", a);
  columns[12].AddColumn("case when cMediumType=99 then 0 else cMediumType end", a);
  columns[14].AddColumn("upper(cBuildUser)", a);
  columns[15].AddColumn("upper(cMaintainUser)", a);
  columns[16].AddColumn("upper(cMemo)", a);
  columns[18].AddColumn("cReserveStatus", a);
  columns[19].AddColumn(SpeedOrderExpression(), a);
  columns[21].AddColumn("cMaintainState", a);
  columns[22].AddColumn("cDelayTime", a);
  columns[24].AddColumn("cRatio", a);
  columns[25].AddColumn("cFailureRate", a);
  columns[26].AddColumn("cMttr", a);
}

std::string BuildPortListCondition(const asnfiber::AsnFiberSrcSnkNEInfoList& src,
                                   const asnfiber::AsnFiberSrcSnkNEInfoList& snk) {
  const std::string a = PortListGroups(src, "( cAONE=", " cANE=", " cASlot=", " cAPort=");
  const std::string z = PortListGroups(snk, " (cZONE=", " cZNE=", " cZSlot=", " cZPort=");
  // A side without any group is left out: an empty side next to " or " is
  // no valid SQL.
  if (a.empty() && z.empty()) return " where 1=1 and 1=0";
  if (a.empty()) return " where 1=1 and " + z;
  if (z.empty()) return " where 1=1 and " + a;
  return " where 1=1 and " + a + " or " + z;
}

std::string StripWhereKeyword(const std::string& condition, const char* keyword) {
  const std::string k = keyword != nullptr ? keyword : "where ";
  std::string l = condition;
  VUDO_util::LTrim(l);
  std::string result = condition;
  if (l.size() >= k.size() && toLower(l.substr(0, k.size())) == toLower(k)) result = l.substr(k.size());
  if (trim(result).empty()) return " 1=1 ";
  return result;
}

std::string BuildFiberFilterWhere(dao::CSqlSession& session, const FiberFilterCondition& cond,
                                  std::list<std::unique_ptr<IDTempTableGuard>>& guards) {
  std::string w;
  BuildFiberAttrCondition(w, cond);
  FiberTrace(3, "GetAllFiberIDByCondition:ConstructFilterCondition finished!");
  if (cond.m_bIgnoreInNe)
    w += " and (not ((cAONE=cZONE and cZONE > 0 and cAONE > 0) or (cANE = cZNE and cZONE<=0 and cAONE<=0)))";

  auto guard = [&](const std::list<int>& list) -> const IDTempTableGuard& {
    guards.push_back(std::make_unique<IDTempTableGuard>(&session, ToVector(list)));
    return *guards.back();
  };
  const IDTempTableGuard& idGuard = guard(cond.m_lstFiberID);
  if (!idGuard.m_strFilter.empty()) w += " and cID " + idGuard.m_strFilter;
  FiberTrace(3, "GetAllFiberIDByCondition:fiberIDGuard finished!");

  auto endTerm = [&](int kind) {
    FiberEndCond end;
    SelectFiberEndCond(cond, kind, end);
    return BuildPortCondition(guard(end.m_lstNeID).m_strFilter, end);
  };
  for (int kind : {0, 1}) {
    const std::string t = endTerm(kind);
    if (!t.empty()) w += " and " + t;
  }
  const std::string t2 = endTerm(2);
  if (!t2.empty()) {
    const std::string t3 = endTerm(3);
    w += " and (( " + t2 + ")";
    w += "or ( " + t3 + "))";
  }
  return w;
}

uint32_t TNFiberDBAccess::GetAllFiberIDByCondition(std::vector<int>& ids, const FiberFilterCondition& cond) {
  dao::CSqlSession session("InventoryDB");
  // Every temporary id table stays until the query has run.
  std::list<std::unique_ptr<IDTempTableGuard>> guards;
  const std::string w = BuildFiberFilterWhere(session, cond, guards);
  // A guard whose table could not be made or filled leaves its term reading
  // another table or an empty one, and the query would answer that as the
  // fibres asked for; its failure is answered instead.
  for (const auto& g : guards)
    if (g->m_iResult != 0) {
      FiberTraceStep("TNFiberDBAccess::GetAllFiberIDByCondition temporary id table failed",
                     static_cast<long>(g->m_iResult));
      return g->m_iResult;
    }
  return GetAllFiberIDByFilter(session, ids, cond, w);
}

uint32_t TNFiberDBAccess::GetAllFiberIDByFilter(dao::CSqlSession& session, std::vector<int>& ids,
                                                const FiberFilterCondition& filter, const std::string& condition) {
  std::map<int, FiberSqlColumnList> columns;
  VUDO_fiber::GetFiberFilterColumnExpr(filter, columns);
  return GetAllFiberIDByFilter(session, ids, filter.m_iOrderBy, filter.m_bAscend, columns, condition);
}
