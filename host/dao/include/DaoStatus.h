#pragma once
// The outcome of one data-access call.

#include <cstdint>
#include <memory>
#include <string>

namespace dao {

class CExecStatus {
 public:
  // The status value: 0 when the call succeeded, non-zero otherwise. It is
  // the first member so that callers reading "the status value" find it.
  int m_iStatus = 0;

  CExecStatus() = default;
  CExecStatus(const CExecStatus& o)
      : m_iStatus(o.m_iStatus),
        m_iErrCode(o.m_iErrCode),
        m_iAffectedRows(o.m_iAffectedRows),
        m_texts(o.m_texts ? new CTexts(*o.m_texts) : nullptr) {}
  CExecStatus(CExecStatus&& o) noexcept = default;
  CExecStatus& operator=(const CExecStatus& o) {
    if (this != &o) {
      m_iStatus = o.m_iStatus;
      m_iErrCode = o.m_iErrCode;
      m_iAffectedRows = o.m_iAffectedRows;
      m_texts.reset(o.m_texts ? new CTexts(*o.m_texts) : nullptr);
    }
    return *this;
  }
  CExecStatus& operator=(CExecStatus&& o) noexcept = default;
  ~CExecStatus() = default;

  // 0 on success; otherwise the product's error code for a failed statement.
  int64_t GetErrCode() const { return m_iErrCode; }
  bool IsOK() const { return m_iStatus == 0 && m_iErrCode == 0; }
  // The database server's message (or the layer's own) for a failure.
  const std::string& GetErrMsg() const { return m_texts ? m_texts->message : Empty(); }
  const std::string& GetMessage() const { return GetErrMsg(); }
  // The server's own code: SQLite result code or PostgreSQL SQLSTATE.
  const std::string& GetServerCode() const { return m_texts ? m_texts->serverCode : Empty(); }
  // Rows inserted, changed or deleted by the call.
  int64_t GetAffectedRows() const { return m_iAffectedRows; }
  int64_t GetRowsAffected() const { return m_iAffectedRows; }

  void SetError(int64_t errCode, const std::string& message, const std::string& serverCode = "");
  void SetAffectedRows(int64_t rows) { m_iAffectedRows = rows; }
  void AddAffectedRows(int64_t rows) { m_iAffectedRows += rows; }
  void Reset() { *this = CExecStatus(); }

 private:
  // The texts of a failure: a status that succeeded holds none, so that
  // making, moving and ending one costs a few words.
  struct CTexts {
    std::string message;
    std::string serverCode;
  };
  static const std::string& Empty();

  int64_t m_iErrCode = 0;
  int64_t m_iAffectedRows = 0;
  std::unique_ptr<CTexts> m_texts;
};

// Error code of a failed statement when no product plug-in gives one.
constexpr int64_t DAO_ERR_STATEMENT = 0x0B000013;

}  // namespace dao
