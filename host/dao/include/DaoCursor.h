#pragma once
// Rows of a query, kept in memory: they stay readable after the session that
// produced them is gone. A result may hold several result sets (one per
// statement of a batch or of a stored procedure); reading starts in the first.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "DaoStatus.h"
#include "DaoValue.h"

namespace dao {

struct CResultSet {
  std::vector<std::string> m_columns;
  // The cells row after row, m_columns.size() of them a row; a deque, so
  // that filling never moves the cells already read.
  std::deque<CDbValue> m_cells;

  size_t RowCount() const { return m_columns.empty() ? 0 : m_cells.size() / m_columns.size(); }
  const CDbValue& Cell(size_t row, size_t col) const { return m_cells[row * m_columns.size() + col]; }
};

class CExecResult {
 public:
  CExecResult() = default;
  virtual ~CExecResult() = default;

  // Moves to the next row of the current result set; true while a row is
  // current. The first call makes the first row current.
  bool FetchNextRow() {
    m_nextCol = 0;
    if (m_set >= m_sets.size()) return false;
    const CResultSet& set = m_sets[m_set];
    if (m_row * set.m_columns.size() < set.m_cells.size()) {
      ++m_row;
      return true;
    }
    m_row = set.RowCount() + 1;
    return false;
  }
  // Moves to the next result set (rows start before the first again); false
  // when there is none.
  bool NextResultSet();
  size_t GetResultSetCount() const { return m_sets.size(); }
  // Rows and columns of the current result set.
  size_t GetRowCount() const;
  size_t GetColumnCount() const;
  std::string GetColumnName(size_t col) const;
  // Cell of the current row; a NULL value when there is no such cell.
  const CDbValue& GetValue(size_t col) const {
    if (m_set >= m_sets.size()) return NullValue();
    const CResultSet& set = m_sets[m_set];
    const size_t cols = set.m_columns.size();
    if (m_row == 0 || col >= cols) return NullValue();
    const size_t i = (m_row - 1) * cols + col;
    return i < set.m_cells.size() ? set.m_cells[i] : NullValue();
  }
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

  static const CDbValue& NullValue();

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
