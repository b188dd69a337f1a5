#pragma once
// Runs SQL texts and parameterless stored procedures on a data-access
// session and returns the data-access error code (0 = success).

#include <cstdint>
#include <string>

#include "DaoHelpers.h"
#include "DaoParam.h"
#include "DaoSession.h"
#include "TEBasicValue.h"

namespace Plinth {

class TESqlManager {
 public:
  // Borrows the session; with null, opens a session of its own.
  explicit TESqlManager(dao::CSqlSession* session)
      : m_pSession(session ? session : new dao::CSqlSession()), m_bOwnSession(session == nullptr) {}
  ~TESqlManager() {
    if (m_bOwnSession) delete m_pSession;
  }
  TESqlManager(const TESqlManager&) = delete;
  TESqlManager& operator=(const TESqlManager&) = delete;

  int64_t ExecSql(const std::string& sql);
  int64_t ExecSql(const CStdString& sql) { return ExecSql(static_cast<const std::string&>(sql)); }
  // Rows go to the result's cursor; the status is stored in the result too.
  int64_t ExecSql(const std::string& sql, dao::CExecResult& result);
  int64_t ExecProc(const std::string& name);
  // With withResultSet the rows go to the result; otherwise only the status.
  int64_t ExecProc(const std::string& name, dao::CExecResult& result, bool withResultSet);

  // Runs a query and appends one record per row of every result set, in row
  // order, each read from the row's columns in order; the list is not
  // cleared first, and nothing is appended on failure. `source` and `line`
  // make the statement id.
  template <class T, class List>
  int64_t QueryMultiRecordSet(List& records, const std::string& sql, const char* source, int line) {
    dao::CExecResult result;
    dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(
        *m_pSession, dao::AutoAssembleSqlID(source, "QueryMultiRecordSet", line), dao::SQL_TYPE_ANY, sql, dao::no_param,
        result);
    if (!st.IsOK()) return st.GetErrCode() != 0 ? st.GetErrCode() : -1;
    List read;
    do {
      while (result.FetchNextRow()) {
        T rec;
        dao::ReadRecord(result, rec);
        read.push_back(rec);
      }
    } while (result.NextResultSet());
    records.splice(records.end(), read);
    return 0;
  }

  dao::CSqlSession* Session() const { return m_pSession; }
  bool OwnsSession() const { return m_bOwnSession; }

 private:
  dao::CSqlSession* m_pSession;
  bool m_bOwnSession;
};

}  // namespace Plinth
