// The connection check: one statement on the session.

#include "DBConnectionPool.h"
#include "PlinthTrace.h"
#include "quillet.h"
#include "udao.h"

namespace Plinth {

bool IsDBConnectValidImpl(dao::CSqlSession* session) {
  OrigFuncTraceGuard guard("dbconnectionpool_impl", 35, "IsDBConnectValidImpl", "", "");
  const char* sql = "select @@SPID";
  if (session == nullptr) return false;
  guard.TraceSql(sql, 38);
  dao::CCursorTable cursor;
  dao::CExecStatus st;
  {
    CDAFuncTraceGuard inner("dbconnectionpool_impl", 40, "IsDBConnectValidImpl__ExecSql", "", "");
    inner.TraceSql(sql, 40);
    // The check runs whatever the statement mode: a check that touches no
    // server would call every session valid.
    st = session->Select("Plinth::GlobalDAO::IsDBConnectValidImpl__ExecSql", dao::no_param, cursor);
  }
  if (!st.IsOK()) return false;
  if (cursor.FetchNextRow()) {
    int spid = -1;
    cursor >> spid;
    Trace("DBConnetion: %p <-->  SPID:%d", static_cast<void*>(session), spid);
  }
  return true;
}

bool IsDBConnectValid(dao::CSqlSession* session) { return IsDBConnectValidImpl(session); }

}  // namespace Plinth
