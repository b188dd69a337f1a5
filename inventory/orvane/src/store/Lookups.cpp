// Column look-ups: the largest value of a column and the lowest free VPN id.
#include <ace/RW_Thread_Mutex.h>
#include <ace/Guard_T.h>

#include <set>

#include "DaoTrace.h"
#include "OrvaneModule.h"
#include "SatchelUtil.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "quillet.h"

using namespace orvane_store;

namespace {
constexpr int kMaxVpnId = 61000;
}  // namespace

int64_t TNCustomerMgr::GetMaxID(const std::string& table, const std::string& column, const char* where) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetMaxID");
  dao::CSqlSession s;
  dao::CParamSet p;
  // The names are the caller's constants, placed as names once escaped.
  p.Set("column", V(ns_satchel::EscapeSqlChar(column)));
  p.Set("table", V(ns_satchel::EscapeSqlChar(table)));
  // The condition is the caller's own text with its values escaped.
  if (where != nullptr) p.Set("szWhere", V(std::string(where)));
  if (!IsEnableXDAOCode()) {
    // Statements off: the text is traced, no row is read.
    guard.TraceSql(Joined(s, where != nullptr ? "GetMaxID__ExecSql__branch_1" : "GetMaxID__ExecSql__branch_0", p));
    return 1;
  }
  dao::CExecResult r;
  dao::CExecStatus st;
  if (where != nullptr) {
    std::string sql;
    st = s.JoinAnySql(G("GetMaxID__ExecSql__branch_1"), p, sql);
    // Traced whether or not it joins: a statement that cannot be joined is
    // traced by its name.
    guard.TraceSql(st.IsOK() ? sql : G("GetMaxID__ExecSql__branch_1"));
    if (st.IsOK()) st = s.ExecSql_OnlyForFrame("TNCustomerMgr::GetMaxID", dao::SQL_TYPE_SELECT, sql, dao::no_param, r);
  } else {
    guard.TraceSql(Joined(s, "GetMaxID__ExecSql__branch_0", p));
    st = s.Select(G("GetMaxID__ExecSql__branch_0"), p, r);
  }
  if (!st.IsOK() || !r.FetchNextRow()) return 1;
  int64_t v = 0;
  r >> v;
  return v == 0 ? 1 : v;
}

int TNCustomerMgr::GetAssignedOVpnId(const std::string& column, const std::string& table, int& value) {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> lock(OrvaneModuleLock());
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAssignedOVpnId");
  std::set<int> used;
  static const char kStatement[] = "CUSTOMER_OnFunction::GlobalDAO::GetAssignedOVpnId__ExecSql";
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("strIDNm", V(ns_satchel::EscapeSqlChar(column)));
  p.Set("strTableNm", V(ns_satchel::EscapeSqlChar(table)));
  std::string sql;
  // The text is traced in either mode; with statements off no row is read.
  guard.TraceSql(impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, kStatement, p, sql).IsOK() ? sql : kStatement);
  if (IsEnableXDAOCode()) {
    dao::CExecResult r;
    int rc = Code(s.Select(kStatement, p, r), "TNCustomerMgr::GetAssignedOVpnId");
    if (rc != 0) return rc;
    while (r.FetchNextRow()) {
      int v = 0;
      r >> v;
      used.insert(v);
    }
  }
  if (used.empty()) {
    value = 1;
    return 0;
  }
  for (int c = 1; c <= kMaxVpnId; ++c)
    if (used.count(c) == 0) {
      value = c;
      return 0;
    }
  return value < 0 ? static_cast<int>(ORVANE_ERR_NO_FREE_VPN) : 0;
}
