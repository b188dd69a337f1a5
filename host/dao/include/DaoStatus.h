#pragma once
// The outcome of one data-access call.

#include <cstdint>
#include <string>

namespace dao {

class CExecStatus {
 public:
  // The status value: 0 when the call succeeded, non-zero otherwise. It is
  // the first member so that callers reading "the status value" find it.
  int m_iStatus = 0;

  CExecStatus() = default;

  // 0 on success; otherwise the product's error code for a failed statement.
  int64_t GetErrCode() const { return m_iErrCode; }
  bool IsOK() const { return m_iStatus == 0 && m_iErrCode == 0; }
  // The database server's message (or the layer's own) for a failure.
  const std::string& GetErrMsg() const { return m_strMessage; }
  const std::string& GetMessage() const { return m_strMessage; }
  // The server's own code: SQLite result code or PostgreSQL SQLSTATE.
  const std::string& GetServerCode() const { return m_strServerCode; }
  // Rows inserted, changed or deleted by the call.
  int64_t GetAffectedRows() const { return m_iAffectedRows; }
  int64_t GetRowsAffected() const { return m_iAffectedRows; }

  void SetError(int64_t errCode, const std::string& message, const std::string& serverCode = "");
  void SetAffectedRows(int64_t rows) { m_iAffectedRows = rows; }
  void AddAffectedRows(int64_t rows) { m_iAffectedRows += rows; }
  void Reset() { *this = CExecStatus(); }

 private:
  int64_t m_iErrCode = 0;
  int64_t m_iAffectedRows = 0;
  std::string m_strMessage;
  std::string m_strServerCode;
};

// Error code of a failed statement when no product plug-in gives one.
constexpr int64_t DAO_ERR_STATEMENT = 0x0B000013;

}  // namespace dao
