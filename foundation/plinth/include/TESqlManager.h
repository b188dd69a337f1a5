#pragma once
// Runs SQL texts and parameterless stored procedures on a data-access
// session and returns the data-access error code (0 = success).

#include <cstdint>
#include <string>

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

  dao::CSqlSession* Session() const { return m_pSession; }
  bool OwnsSession() const { return m_bOwnSession; }

 private:
  dao::CSqlSession* m_pSession;
  bool m_bOwnSession;
};

}  // namespace Plinth
