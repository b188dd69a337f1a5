// TNMDBI temporary table copies: empty a table, copy a clock table's
// structure once per process and name.

#include <ace/Guard_T.h>

#include <map>

#include "PlinthTrace.h"
#include "TNMDBI.h"
#include "TemporaInternal.h"
#include "db/DbInternal.h"
#include "udao.h"

namespace {

enum TableListValue {
  TBL_DEVICE = 0,
  TBL_LINK = 1,
  TBL_PORT = 2,
  TBL_SRC = 3,
  TBL_CLKNE = 4,
  TBL_CLKTRAIL = 5,
  TBL_CLKTRAILTP = 6,
};

// The tables made by CopyTableStruct, with the count of the last copy to
// each; read and changed under TNMDBI::m_thrMutex only.
std::map<std::string, int>& Created() {
  // Allocated once and not freed, so the map stays usable while static objects are being
  // destroyed.
  static auto* created = new std::map<std::string, int>;
  return *created;
}

// Names are matched exactly, including case. An unlisted name counts as TBL_DEVICE and so gets the
// device statement.
TableListValue KindOf(const std::string& table) {
  static const std::map<std::string, TableListValue> kinds = {
      {"tbl_clockdevice", TBL_DEVICE},   {"tbl_clocklink", TBL_LINK},      {"tbl_clockport", TBL_PORT},
      {"tbl_clocksrc", TBL_SRC},         {"tbl_virtual_clkne", TBL_CLKNE}, {"tbl_clkTrail", TBL_CLKTRAIL},
      {"tbl_clkTrailTP", TBL_CLKTRAILTP}};
  auto it = kinds.find(table);
  return it == kinds.end() ? TBL_DEVICE : it->second;
}

const char* KindStatement(TableListValue kind) {
  switch (kind) {
    case TBL_LINK:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblLink";
    case TBL_PORT:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblPort";
    case TBL_SRC:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblSrc";
    case TBL_CLKNE:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblClkne";
    case TBL_CLKTRAIL:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblClkTrail";
    case TBL_CLKTRAILTP:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblClkTrailTP";
    default:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblDevice";
  }
}

// Joins a statement and runs its text on the session.
dao::CExecStatus JoinAndRun(dao::CSqlSession& s, const char* name, const dao::CParamSet& p, int line) {
  dao::CExecResult r;
  return tempora_detail::RunJoined(s, name, p, dao::AutoAssembleSqlID(__FILE__, "CopyTableStruct", line), r);
}

dao::CParamSet OneText(const std::string& v) {
  dao::CParamSet p;
  p.SetUnnamed(dao::CParamValue(dao::CDbValue::Text(v)));
  return p;
}

}  // namespace

// Empties the table with one statement and, if that fails, waits a second of the host clock and
// tries another one. The first failure is traced in detail; a second one only becomes
// TNMDBI_ERR_DB.
int TNMDBI::CleareTmpTable(const std::string& table, int /*count*/) {
  Plinth::Trace("Clear temp table %s operation! ", table.c_str());
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  // Borrows the session registered for this thread, or opens one for the length of this call,
  // which is why the session is tested again.
  TNMDBI scoped;
  if (scoped.GetSqlSession() == nullptr) return TNMDBI_ERR_DB;
  dao::CExecStatus st = scoped.GetSqlSession()->ExecAnySql("TNMDBIDAO::CleareTmpTable__ExecSql", OneText(table));
  if (st.IsOK()) return 0;
  XDAOErrorHandler(st);
  tempora_detail::ClockSleep(1);
  st = scoped.GetSqlSession()->ExecAnySql("TNMDBIDAO::CleareTmpTable__ExecSql_2", OneText(table));
  return st.IsOK() ? 0 : TNMDBI_ERR_DB;
}

// The first successful call for a newTable name creates the table; later calls in this process
// find the name in Created() and only empty it. The lookup uses newTable alone, so a different
// existTable does not change the structure of a table already made. Calls with count 10 and then
// 20 store 10, clear with 10, then store 20.
int TNMDBI::CopyTableStruct(const std::string& existTable, const std::string& newTable, int count, bool flag) {
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  // Copies in the process run one at a time, database work included.
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_thrMutex);
  // Copying a table onto itself only empties it; going on would drop the source before its
  // structure could be copied.
  if (existTable == newTable) {
    int rc = CleareTmpTable(newTable, count);
    if (rc != 0) TEMPORA_NML_RETURN("CleareTmpTable", rc);
    return rc;
  }
  auto made = Created().find(newTable);
  if (made != Created().end()) {
    int rc = CleareTmpTable(newTable, made->second);
    if (rc != 0) {
      TEMPORA_NML_RETURN("CleareTmpTable", rc);
      return rc;
    }
    made->second = count;
    return 0;
  }
  // Removes a table of this name that is not recorded in Created(); the outcome is not checked.
  m_pSession->DropTable(newTable);
  dao::CParamSet p;
  p.Set("existTable", dao::CParamValue(dao::CDbValue::Text(existTable)));
  p.Set("newTable", dao::CParamValue(dao::CDbValue::Text(newTable)));
  dao::CExecStatus st = JoinAndRun(*m_pSession, "TNMDBIDAO::CopyTableStruct__JoinSql_2", p, __LINE__);
  // A failure here is only traced; the status of the next statement decides whether the copy goes
  // on.
  if (!st.IsOK()) XDAOErrorHandler(st);
  st = JoinAndRun(*m_pSession, KindStatement(KindOf(existTable)), OneText(newTable), __LINE__);
  if (!st.IsOK()) return TNMDBI_ERR_DB;
  // Recorded only after the kind's statement has succeeded, so a failure above makes the next call
  // drop and create the table again.
  Created()[newTable] = count;
  Plinth::Trace("Create temp table %s successfully! ", newTable.c_str());
  if (flag && dao::GetDBServerType_OnlyForFrame() == 3) {
    st = JoinAndRun(*m_pSession, "TNMDBIDAO::CopyTableStruct__JoinSql_4", OneText(newTable), __LINE__);
    if (!st.IsOK()) return TNMDBI_ERR_DB;
  }
  return 0;
}
