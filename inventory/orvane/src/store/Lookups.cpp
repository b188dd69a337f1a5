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
  if (!IsEnableXDAOCode()) return 1;
  dao::CSqlSession s;
  dao::CParamSet p;
  // The names are the caller's constants, placed as names once escaped.
  p.Set("column", V(ns_satchel::EscapeSqlChar(column)));
  p.Set("table", V(ns_satchel::EscapeSqlChar(table)));
  dao::CExecResult r;
  dao::CExecStatus st;
  if (where != nullptr) {
    // The condition is the caller's own text with its values escaped.
    p.Set("szWhere", V(std::string(where)));
    std::string sql;
    st = s.JoinAnySql(G("GetMaxID__ExecSql__branch_1"), p, sql);
    if (st.IsOK()) {
      guard.TraceSql(sql);
      st = s.ExecSql_OnlyForFrame("TNCustomerMgr::GetMaxID", dao::SQL_TYPE_SELECT, sql, dao::no_param, r);
    }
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
  if (IsEnableXDAOCode()) {
    dao::CSqlSession s;
    dao::CParamSet p;
    p.Set("strIDNm", V(ns_satchel::EscapeSqlChar(column)));
    p.Set("strTableNm", V(ns_satchel::EscapeSqlChar(table)));
    dao::CExecResult r;
    std::string sql;
    if (s.JoinAnySql("CUSTOMER_OnFunction::GlobalDAO::GetAssignedOVpnId__ExecSql", p, sql).IsOK())
      guard.TraceSql(sql);
    else
      guard.TraceSql("CUSTOMER_OnFunction::GlobalDAO::GetAssignedOVpnId__ExecSql");
    int rc = Code(s.Select("CUSTOMER_OnFunction::GlobalDAO::GetAssignedOVpnId__ExecSql", p, r));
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
