#pragma once
// Rows of a query, kept in memory: they stay readable after the session that
// produced them is gone. A result may hold several result sets (one per
// statement of a batch or of a stored procedure); reading starts in the first.

#include <cstddef>
#include <string>
#include <vector>

#include "DaoStatus.h"
#include "DaoValue.h"

namespace dao {

struct CResultSet {
  std::vector<std::string> m_columns;
  std::vector<std::vector<CDbValue>> m_rows;
};

class CExecResult {
 public:
  CExecResult() = default;
  virtual ~CExecResult() = default;

  // Moves to the next row of the current result set; true while a row is
  // current. The first call makes the first row current.
  bool FetchNextRow();
  // Moves to the next result set (rows start before the first again); false
  // when there is none.
  bool NextResultSet();
  size_t GetResultSetCount() const { return m_sets.size(); }
  // Rows and columns of the current result set.
  size_t GetRowCount() const;
  size_t GetColumnCount() const;
  std::string GetColumnName(size_t col) const;
  // Cell of the current row; a NULL value when there is no such cell.
  const CDbValue& GetValue(size_t col) const;
  bool IsNull(size_t col) const { return GetValue(col).IsNull(); }

  // Reads the current row's next column, in select order.
  template <class T>
  CExecResult& operator>>(T& out) {
    FromDbValue(GetValue(m_nextCol++), out);
    return *this;
  }

  CExecStatus& GetExecStatus() { return m_status; }
  const CExecStatus& GetExecStatus() const { return m_status; }
  void SetExecStatus(const CExecStatus& status) { m_status = status; }
  int64_t GetErrCode() const { return m_status.GetErrCode(); }
  bool IsOK() const { return m_status.IsOK(); }

  // Filling, used by the layer.
  void Clear();
  void AppendResultSet(CResultSet set);

 private:
  std::vector<CResultSet> m_sets;
  size_t m_set = 0;
  size_t m_row = 0;  // 1-based; 0 = before the first row
  size_t m_nextCol = 0;
  CExecStatus m_status;
};

// A cursor on the rows of a query together with the status of its statement.
class CCursorTable : public CExecResult {};

}  // namespace dao
