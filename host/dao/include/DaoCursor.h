#pragma once
// Rows of a query, kept in memory: they stay readable after the session that
// produced them is gone. A result may hold several result sets (one per
// statement of a batch or of a stored procedure); reading starts in the first.
// A result asked to stream (StreamRows) before a query of one statement runs
// into it gets the rows as the server hands them over instead (see there).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DaoStatus.h"
#include "DaoValue.h"

namespace dao {

// Rows a result set reads in place from where they were received (a client
// library's own result, immutable and kept as long as any result holds it):
// the cells of a row are made when the row is read.
class CRowSource {
 public:
  virtual ~CRowSource() = default;
  // The cells of a row into out[0, width): every cell set, NULL ones too.
  virtual void ReadRow(size_t row, CDbValue* out) const = 0;
};

// Rows handed over one by one, in order, as the server gives them.
class CRowStream {
 public:
  virtual ~CRowStream() = default;
  // The next row's cells into out[0, width), over what they held: every cell
  // set, NULL ones too. False at the end, or when reading failed (Failure()).
  virtual bool Next(CDbValue* out) = 0;
  // Why reading ended early; null when it did not.
  virtual const CExecStatus* Failure() const = 0;
};

// The rows of one result set: the cells of a row side by side, rows in
// blocks of 1, 2, 4, 8... rows, so that filling never moves a cell already
// there and a short result takes little room.
struct CResultSet {
  std::vector<std::string> m_columns;

  CResultSet() = default;
  CResultSet(const CResultSet& o);
  CResultSet(CResultSet&& o) noexcept
      : m_columns(std::move(o.m_columns)),
        m_streamWanted(o.m_streamWanted),
        m_blocks(std::move(o.m_blocks)),
        m_source(std::move(o.m_source)),
        m_stream(std::move(o.m_stream)),
        m_rows(o.m_rows),
        m_width(o.m_width) {
    o.m_blocks.clear();
    o.m_source.reset();
    o.m_stream.reset();
    o.m_rows = 0;
  }
  CResultSet& operator=(const CResultSet& o) {
    if (this != &o) {
      CResultSet copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  CResultSet& operator=(CResultSet&& o) noexcept {
    if (this != &o) {
      ClearRows();
      m_columns = std::move(o.m_columns);
      m_streamWanted = o.m_streamWanted;
      m_blocks = std::move(o.m_blocks);
      m_source = std::move(o.m_source);
      m_stream = std::move(o.m_stream);
      m_rows = o.m_rows;
      m_width = o.m_width;
      o.m_blocks.clear();
      o.m_source.reset();
      o.m_stream.reset();
      o.m_rows = 0;
    }
    return *this;
  }
  ~CResultSet() { ClearRows(); }

  // Rows held (0 for a streamed set: its rows are not counted ahead).
  size_t RowCount() const { return m_rows; }
  // Cells a row holds.
  size_t Width() const { return m_width; }
  // Whether the rows are read in place (Source()); otherwise their cells are
  // held here (RowCells()).
  const CRowSource* Source() const { return m_source.get(); }
  // The stream the rows come from, when they are streamed.
  CRowStream* Stream() const { return m_stream.get(); }
  // The cells of a row into out[0, Width()), whichever way it is held.
  void ReadRow(size_t row, CDbValue* out) const;
  // A copy of one cell.
  CDbValue Cell(size_t row, size_t col) const;
  // The first of the row's Width() cells; row < RowCount(), not in place.
  const CDbValue* RowCells(size_t row) const {
    const size_t q = row + 1;
    const unsigned b = 63u - static_cast<unsigned>(__builtin_clzll(q));
    return m_blocks[b] + (q - (size_t(1) << b)) * m_width;
  }

  // Filling, used by the layer: a new last row of width NULL cells.
  CDbValue* AppendRow(size_t width) {
    if (m_source) HoldCells();
    if (width != m_width) Rewiden(width);
    const size_t q = m_rows + 1;
    const unsigned b = 63u - static_cast<unsigned>(__builtin_clzll(q));
    if (b == m_blocks.size()) NewBlock();
    CDbValue* row = m_blocks[b] + (q - (size_t(1) << b)) * m_width;
    for (size_t c = 0; c < m_width; ++c) new (row + c) CDbValue();
    ++m_rows;
    return row;
  }
  void ClearRows();
  // The rows of an empty set read in place from a source.
  void SetSource(std::shared_ptr<const CRowSource> source, size_t rows, size_t width);
  // The rows of an empty set come from a stream.
  void SetStream(std::shared_ptr<CRowStream> stream, size_t width);
  // Asked of the layer: rows may be streamed into this set.
  bool m_streamWanted = false;

 private:
  void NewBlock();
  void Rewiden(size_t width);
  // Rows read in place become cells of their own.
  void HoldCells();

  std::vector<CDbValue*> m_blocks;  // block b: 2^b rows of m_width cells
  std::shared_ptr<const CRowSource> m_source;
  std::shared_ptr<CRowStream> m_stream;
  size_t m_rows = 0;
  size_t m_width = 0;
};

class CExecResult {
 public:
  CExecResult() = default;
  CExecResult(const CExecResult& o)
      : m_sets(o.m_sets),
        m_set(o.m_set),
        m_row(o.m_row),
        m_nextCol(o.m_nextCol),
        m_status(o.m_status),
        m_wantStream(o.m_wantStream) {
    PointAtRow();
  }
  CExecResult(CExecResult&& o) noexcept
      : m_sets(std::move(o.m_sets)),
        m_set(o.m_set),
        m_row(o.m_row),
        m_nextCol(o.m_nextCol),
        m_status(std::move(o.m_status)),
        m_wantStream(o.m_wantStream) {
    o.Forget();
    PointAtRow();
  }
  CExecResult& operator=(const CExecResult& o) {
    if (this != &o) {
      m_sets = o.m_sets;
      m_set = o.m_set;
      m_row = o.m_row;
      m_nextCol = o.m_nextCol;
      m_status = o.m_status;
      m_wantStream = o.m_wantStream;
      PointAtRow();
    }
    return *this;
  }
  CExecResult& operator=(CExecResult&& o) noexcept {
    if (this != &o) {
      m_sets = std::move(o.m_sets);
      m_set = o.m_set;
      m_row = o.m_row;
      m_nextCol = o.m_nextCol;
      m_status = std::move(o.m_status);
      m_wantStream = o.m_wantStream;
      o.Forget();
      PointAtRow();
    }
    return *this;
  }
  virtual ~CExecResult() = default;

  // The next query run into this result (one statement that gives rows)
  // hands its rows over as the server gives them, instead of holding them
  // all first: each row is read once, in order; GetRowCount() counts the rows
  // read so far. Until the last row is read the connection does nothing
  // else: anything else the thread runs on it first reads the remaining rows
  // into memory, and the result goes on from there. A failure while reading
  // ends the rows and is the result's status then (check it after the rows).
  // Kept for later queries into this result until turned off.
  void StreamRows(bool on = true) { m_wantStream = on; }
  bool StreamsRows() const { return m_wantStream; }

  // Moves to the next row of the current result set; true while a row is
  // current. The first call makes the first row current.
  bool FetchNextRow() {
    m_nextCol = 0;
    if (m_curStream != nullptr) return StreamNext();
    // The next row right after the current one in its block: row m_row
    // (from 0) opens a block when m_row + 1 is a power of two.
    if (m_cur != nullptr && m_row < m_curRows) {
      if (m_curSource != nullptr) {
        m_curSource->ReadRow(m_row++, m_rowCells.data());
        return true;
      }
      if (((m_row + 1) & m_row) != 0) {
        m_cur += m_curStride;
        ++m_row;
        return true;
      }
    }
    m_cur = nullptr;
    if (m_set >= m_sets.size()) return false;
    const CResultSet& set = m_sets[m_set];
    if (set.Stream() != nullptr) {
      m_curStream = set.Stream();
      return StreamNext();
    }
    if (m_row < set.RowCount()) {
      ++m_row;
      PointAtRow();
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
  const CDbValue& GetValue(size_t col) const { return m_cur != nullptr && col < m_curWidth ? m_cur[col] : NullValue(); }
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
  // The current row's cells, from m_set and m_row.
  void PointAtRow() {
    m_cur = nullptr;
    m_curSource = nullptr;
    m_curStream = nullptr;
    // A streamed set goes on with its next row.
    if (m_set < m_sets.size() && m_row > 0 && m_sets[m_set].Stream() != nullptr) {
      m_curStream = m_sets[m_set].Stream();
      return;
    }
    if (m_set >= m_sets.size() || m_row == 0 || m_row > m_sets[m_set].RowCount()) return;
    const CResultSet& set = m_sets[m_set];
    m_curWidth = std::min(set.Width(), set.m_columns.size());
    m_curStride = set.Width();
    m_curRows = set.RowCount();
    if (set.Source() != nullptr) {
      ReadRowInPlace(set);
      return;
    }
    m_cur = set.RowCells(m_row - 1);
  }
  // The current row of a set read in place, made in m_rowCells.
  void ReadRowInPlace(const CResultSet& set);
  // The next row of the current set's stream into m_rowCells.
  bool StreamNext();
  void Forget() {
    m_sets.clear();
    m_set = 0;
    m_row = 0;
    m_nextCol = 0;
    m_cur = nullptr;
    m_curSource = nullptr;
    m_curStream = nullptr;
  }

  std::vector<CResultSet> m_sets;
  size_t m_set = 0;
  size_t m_row = 0;  // 1-based; 0 = before the first row
  size_t m_nextCol = 0;
  const CDbValue* m_cur = nullptr;  // the current row's cells, or none
  size_t m_curWidth = 0;            // cells of it that may be read
  size_t m_curStride = 0;           // cells from one row to the next
  size_t m_curRows = 0;             // rows of the current result set
  // A set read in place: its source, and the current row's cells made.
  const CRowSource* m_curSource = nullptr;
  std::vector<CDbValue> m_rowCells;
  CRowStream* m_curStream = nullptr;  // the current set's stream, once reading began
  CExecStatus m_status;
  bool m_wantStream = false;
};

// A cursor on the rows of a query together with the status of its statement.
class CCursorTable : public CExecResult {};

}  // namespace dao
